// The simulated script registry: its class infos, one per form type a mod
// author names, and the native function objects the plugin adds.

#include "platform/race_annotations.h"
#include "testhost/facts.h"
#include "testhost/sim.h"
#include "testhost/vm_records.h"
#include "testhost/thiscall_call.h"

namespace sim {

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

void Host::MakeClassInfos() {
    for (const ClassRow& row : kClasses) {
        auto* ci = static_cast<ScriptClassInfo*>(Allocate(class_info_at::kSize, Requester::kHost));
        PutU32(ci, class_info_at::kRefCount, 1);  // the registry's own reference
        VELKO_RACE_IGNORE_RANGE(ClassRefCount(ci), sizeof(std::uint32_t));  // atomic on every side
        PutPtr(ci, class_info_at::kName, Intern(row.name));
        classes_[row.formType] = ci;
    }
}

ScriptRegistry* Host::Registry() { return registry_; }
ScriptVM* Host::VM() { return vm_; }
HandlePolicy* Host::Policy() { return policy_; }

ScriptClassInfo* Host::ClassInfo(std::uint32_t formType) {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(formType);
    return it == classes_.end() ? nullptr : it->second;
}

const char* Host::ClassName(std::uint32_t formType) const {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(formType);
    return it == classes_.end() ? nullptr : ClassNameOf(it->second);
}

ScriptClassInfo* Host::ClassByName(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const auto& [type, ci] : classes_)
        if (ClassNameOf(ci) && name == ClassNameOf(ci)) return ci;
    return nullptr;
}

std::uint32_t Host::FormTypeOfClassInfo(const ScriptClassInfo* classInfo) const {
    std::lock_guard lock(mutex_);
    for (const auto& [type, ci] : classes_)
        if (ci == classInfo) return type;
    return 0xFFFFFFFF;
}

void Host::AddFunction(IFunction* function) {
    std::lock_guard lock(mutex_);
    functions_.push_back(function);
}

std::vector<IFunction*> Host::AddedFunctions() const {
    std::lock_guard lock(mutex_);
    return functions_;
}

std::vector<IFunction*> Host::TakeAddedFunctions() {
    std::lock_guard lock(mutex_);
    std::vector<IFunction*> functions;
    functions.swap(functions_);
    return functions;
}

void Host::DestroyAddedFunctions() {
    for (IFunction* f : TakeAddedFunctions())
        if (f) CallSlot(f, 0, {1});
}

IFunction* Host::Function(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (IFunction* f : functions_) {
        if (!f) continue;
        const void* ref = reinterpret_cast<const void*>(CallSlot(f, 1));  // a text reference
        const char* text = ref ? static_cast<const char*>(Ptr(ref, 0)) : nullptr;
        if (text && name == text) return f;
    }
    return nullptr;
}

}  // namespace sim
