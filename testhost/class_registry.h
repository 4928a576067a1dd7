#pragma once
// The simulated script registry and the objects beside it (the VM, the
// handle policy): the class infos, one per form type a mod author names, and
// the native function objects the plugin adds.

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "host/script_vm.h"
#include "testhost/heap.h"
#include "testhost/string_cache.h"

namespace testhost {

class ClassRegistry : public virtual HostHeap, public virtual StringCache {
public:
    ScriptRegistry* Registry();
    ScriptVM* VM();
    HandlePolicy* Policy();
    ScriptClassInfo* ClassInfo(std::uint32_t formType);  // null when the type has none
    const char* ClassName(std::uint32_t formType) const;
    ScriptClassInfo* ClassByName(std::string_view name) const;
    std::uint32_t FormTypeOfClassInfo(const ScriptClassInfo* classInfo) const;
    // The position of a form type's class info in CountsDigest::classRefs, or -1.
    int ClassSlot(std::uint32_t formType) const;

    void AddFunction(IFunction* function);
    std::vector<IFunction*> AddedFunctions() const;
    IFunction* Function(std::string_view name) const;  // an added function by name
    // Destroys every added function object through slot 0 with flags 1.
    void DestroyAddedFunctions();
    // Hands the added function objects to the caller, who destroys them.
    std::vector<IFunction*> TakeAddedFunctions();

    // Forgets every interned text but the class infos' names and the names in
    // the added function objects (Reset does this).
    void DropUnnamedStrings();

protected:
    ClassRegistry() = default;
    void MakeClassInfos();

    std::map<std::uint32_t, ScriptClassInfo*> classes_;
    std::vector<IFunction*> functions_;
    ScriptVM* vm_ = nullptr;
    ScriptRegistry* registry_ = nullptr;
    HandlePolicy* policy_ = nullptr;
    BindPolicy* bindPolicy_ = nullptr;

    friend struct Installer;
};

}  // namespace testhost
