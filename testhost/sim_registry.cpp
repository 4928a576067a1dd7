// The simulated script registry: its class infos, one per form type a mod
// author names, and the native function objects the plugin adds; and the
// string cache's sweep of the texts nothing there names any more, so that
// memory stays flat across a checker's worlds.

#include <algorithm>
#include <cstring>

#include "platform/race_annotations.h"
#include "testhost/class_registry.h"
#include "testhost/facts.h"
#include "testhost/vm_records.h"
#include "testhost/thiscall_call.h"

namespace testhost {

namespace {
// Script class names a mod author knows, by form type.
struct ClassRow {
    std::uint32_t formType;
    const char* name;
};
constexpr ClassRow kClasses[] = {
    {form_code::kForm, "Form"},               {form_code::kSound, "Sound"},
    {form_code::kMagicEffect, "MagicEffect"}, {form_code::kEnchantment, "Enchantment"},
    {form_code::kSpell, "Spell"},             {form_code::kArmor, "Armor"},
    {form_code::kLight, "Light"},             {form_code::kLeveledItem, "LeveledItem"},
    {form_code::kWeather, "Weather"},         {form_code::kPerk, "Perk"},
    {form_code::kSoundDescriptor, "SoundDescriptor"},
};
}  // namespace

void ClassRegistry::MakeClassInfos() {
    for (const ClassRow& row : kClasses) {
        // A request by the host takes a request number but is never refused by a fault plan.
        auto* ci = static_cast<ScriptClassInfo*>(Allocate(class_info_at::kSize, Requester::kHost));
        PutU32(ci, class_info_at::kRefCount, 1);  // the registry's own reference
        VELKO_RACE_IGNORE_RANGE(ClassRefCount(ci), sizeof(std::uint32_t));  // atomic on every side
        // The cache's own pointer is stored, since DropUnnamedStrings keeps a text by its address.
        PutPtr(ci, class_info_at::kName, Intern(row.name));
        classes_[row.formType] = ci;
    }
}

ScriptRegistry* ClassRegistry::Registry() { return registry_; }
ScriptVM* ClassRegistry::VM() { return vm_; }
HandlePolicy* ClassRegistry::Policy() { return policy_; }

// Adds no reference: a caller that hands the class info on must count it, as ClassInfoForType
// does. An unknown type answers null.
ScriptClassInfo* ClassRegistry::ClassInfo(std::uint32_t formType) {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(formType);
    return it == classes_.end() ? nullptr : it->second;
}

const char* ClassRegistry::ClassName(std::uint32_t formType) const {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(formType);
    return it == classes_.end() ? nullptr : ClassNameOf(it->second);
}

ScriptClassInfo* ClassRegistry::ClassByName(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const auto& [type, ci] : classes_)
        if (ClassNameOf(ci) && name == ClassNameOf(ci)) return ci;
    return nullptr;
}

// Goes by address, not by name. The separate class info that ClassInfoForType makes under
// classInfoNotKept bears a registered name and still answers 0xFFFFFFFF, which is how
// ClassInfoDestruct tells it from the registry's own.
std::uint32_t ClassRegistry::FormTypeOfClassInfo(const ScriptClassInfo* classInfo) const {
    std::lock_guard lock(mutex_);
    for (const auto& [type, ci] : classes_)
        if (ci == classInfo) return type;
    return 0xFFFFFFFF;
}

void ClassRegistry::AddFunction(IFunction* function) {
    std::lock_guard lock(mutex_);
    functions_.push_back(function);
}

std::vector<IFunction*> ClassRegistry::AddedFunctions() const {
    std::lock_guard lock(mutex_);
    return functions_;
}

// The swap empties the list in the same locked step that hands it over, so two callers cannot both
// receive one function.
std::vector<IFunction*> ClassRegistry::TakeAddedFunctions() {
    std::lock_guard lock(mutex_);
    std::vector<IFunction*> functions;
    functions.swap(functions_);
    return functions;
}

// The list is taken first, so the calls through slot 0 run after that lock is dropped, and a
// second call finds nothing to destroy twice.
void ClassRegistry::DestroyAddedFunctions() {
    for (IFunction* f : TakeAddedFunctions())
        if (f) CallSlot(f, 0, {1});
}

// Null entries are possible, because the AddFunction slot reports a null object and stores it all
// the same. If two functions share a name, the one added first is answered.
IFunction* ClassRegistry::Function(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (IFunction* f : functions_) {
        if (!f) continue;
        const void* ref = reinterpret_cast<const void*>(CallSlot(f, 1));  // a text reference
        const char* text = ref ? static_cast<const char*>(Ptr(ref, 0)) : nullptr;
        if (text && name == text) return f;
    }
    return nullptr;
}

// The slot is the position in the iteration order of classes_, which need not be the order of
// kClasses. An unknown type gives -1.
int ClassRegistry::ClassSlot(std::uint32_t formType) const {
    std::lock_guard lock(mutex_);
    int slot = 0;
    for (const auto& [type, ci] : classes_) {
        if (type == formType) return slot;
        ++slot;
    }
    return -1;
}

// Texts are matched by address, so an equal text held elsewhere keeps nothing alive. With A and B
// named and A, B and C cached, only C is erased. A released function has null name words, which
// match no cached text.
void ClassRegistry::DropUnnamedStrings() {
    std::lock_guard lock(mutex_);
    std::vector<const char*> named;
    for (const auto& [type, ci] : classes_) named.push_back(ClassNameOf(ci));
    // A native function object keeps its name and class name.
    for (IFunction* f : functions_) {
        if (!f) continue;
        for (std::size_t at : {function_at::kName, function_at::kClassName}) {
            const char* text = nullptr;
            std::memcpy(&text, reinterpret_cast<const std::uint8_t*>(f) + at, sizeof text);
            named.push_back(text);
        }
    }
    // The binary search needs this order. In the loop, erase answers the following element, so the
    // walk goes on safely after a removal.
    std::sort(named.begin(), named.end());
    for (auto it = strings_.begin(); it != strings_.end();)
        it = std::binary_search(named.begin(), named.end(), it->c_str()) ? std::next(it) : strings_.erase(it);
}

}  // namespace testhost
