// Predicting a call's outcome from its arguments as the host sees them before
// the call: the forms and arrays they name, the merge's decision and the
// form a form result must name.

#include "tests/support/surface/model.h"

namespace hardening {

namespace {
// The form an object cell names, if it is a live form of the type.
std::uint8_t* Resolve(testhost::Host& host, const ScriptValue& v, std::uint32_t formType) {
    if (cell::BaseKind(v.type) != cell::kObject || v.payload == 0) return nullptr;
    const testhost::FormRecord* rec = host.RecordByHandle(U64(AsPtr(v.payload), kIdentityHandle));
    if (!rec || !rec->valid || (formType != type::kForm && rec->formType != formType)) return nullptr;
    return rec->bytes;
}
std::uint32_t FormTypeOf(testhost::Host& host, ScriptTypeId declared) {
    return host.FormTypeOfClassInfo(reinterpret_cast<const ScriptClassInfo*>(declared & ~1u));
}
}  // namespace

Prediction Predict(testhost::Host& host, const Registered& fn, const std::vector<ScriptValue>& args,
                   const testhost::FaultPlan& faults) {
    Prediction p;
    // No call asks for more than one class info, so a registry that has
    // answered its last one refuses the whole call's.
    auto classMissing = [&](std::uint32_t formType) {
        return faults.classInfoForTypeFails || faults.classInfoMissing.count(formType) != 0 ||
               faults.classInfoAnswers == 0;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const ScriptTypeId declared = fn.params[i];
        const ScriptValue& v = args[i];
        p.forms.push_back(IsClassType(declared) ? Resolve(host, v, FormTypeOf(host, declared)) : nullptr);
        const bool isArray = cell::IsArrayType(declared) && v.type == declared && v.payload != 0;
        const bool refused = IsClassArrayType(declared) && classMissing(FormTypeOf(host, declared));
        if (isArray && IsClassArrayType(declared)) p.classInfoRefused = p.classInfoRefused || refused;
        p.arrays.push_back(isArray && !refused ? static_cast<const std::uint8_t*>(AsPtr(v.payload)) : nullptr);
        if (p.arrays.back() && IsClassArrayType(declared)) {
            const std::uint8_t* a = p.arrays.back();
            for (std::uint32_t k = 0; k < U32(a, kArrayCount); ++k)
                if (std::uint8_t* f = Resolve(host, ElementOf(a, k), FormTypeOf(host, declared))) p.arrayForms.push_back(f);
        }
    }

    if (fn.name == "MergeSpells" && args.size() == 6) {
        std::uint8_t* target = p.Form(0);
        const std::uint8_t* sources = p.arrays[1];
        const std::uint32_t n = sources ? U32(sources, kArrayCount) : 0;
        bool factorsFit = true;
        for (unsigned k = 2; k <= 4; ++k) factorsFit = factorsFit && (p.arrays[k] ? U32(p.arrays[k], kArrayCount) : 0) == n;
        if (target && n > 0 && factorsFit) {
            std::uint32_t used = 0;
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint8_t* source = Resolve(host, ElementOf(sources, i), type::kSpell);
                if (!source) break;
                ++used;
                p.mergeTotal += U32(source, testhost::spell_at::kEffectCount);
                p.targetAmongSources = p.targetAmongSources || source == target;
            }
            if (used > 0) p.merge = U32(target, testhost::spell_at::kEffectCount) < p.mergeTotal ? Merge::kTooSmall : Merge::kProceeds;
        }
    }

    // StringDecimals of a text and an Int: the text up to its first "." (0
    // decimals) or that "." and at most `decimals` characters after it; a cut
    // of length 0 or reaching the end keeps the whole text.
    if (fn.name == "StringDecimals" && args.size() == 2 && args[0].type == cell::kString && args[1].type == cell::kInt) {
        const std::string s = args[0].payload ? static_cast<const char*>(AsPtr(args[0].payload)) : "";
        const std::uint64_t decimals = args[1].payload;
        const std::size_t point = s.find('.');
        p.textKnown = true;
        p.text = s;
        if (point != std::string::npos) {
            const std::uint64_t cut = decimals == 0 ? point : point + 1 + decimals;
            if (cut != 0 && cut < s.size()) p.text = s.substr(0, static_cast<std::size_t>(cut));
        }
    }

    if (fn.name == "GetArmorTemplate")
        if (std::uint8_t* armor = p.Form(0)) p.expectedForm = PtrAt(armor, testhost::armor_at::kTemplate);
    p.hadObject = p.expectedForm && host.BoundIdentity(p.expectedForm) != nullptr;
    if (p.expectedForm) p.classInfoRefused = classMissing(type::kArmor);
    return p;
}

}  // namespace hardening
