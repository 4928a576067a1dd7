#pragma once
// The registry's view of an added function object: its name, class,
// parameter types and result type as a script names them (Int, Float,
// String, Float[], the registry's class names such as Spell, Spell[] for an
// array of a class). Read as the virtual machine reads them: slots 1, 2, 4
// and 5 and the object's parameter table.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "testhost/facts.h"
#include "testhost/sim.h"
#include "testhost/thiscall_call.h"

class IFunction;

namespace testhost {

struct RegisteredFunction {
    std::string name;
    std::string className;
    std::string result;  // "none" for a function without a result
    std::vector<std::string> params;
    std::uint32_t paramCount = 0;  // as slot 5 answers it
    const void* vtable = nullptr;
};

// A type word in script terms; a word the registry does not know reads as
// "<type 0x...>".
inline std::string ScriptTypeName(ScriptTypeId type) {
    namespace code = type_code;
    switch (type) {
        case code::kNone: return "none";
        case code::kString: return "String";
        case code::kInt: return "Int";
        case code::kFloat: return "Float";
        case code::kBool: return "Bool";
        case code::kStringArray: return "String[]";
        case code::kIntArray: return "Int[]";
        case code::kFloatArray: return "Float[]";
        case code::kBoolArray: return "Bool[]";
        default: break;
    }
    if (type > code::kLastBasic) {
        Host& host = Host::Get();
        const std::uint32_t classWord = type & ~code::kArrayOfClassBit;
        for (std::uint32_t formType = 0; formType < 0x100; ++formType) {
            const ScriptClassInfo* info = host.ClassInfo(formType);
            if (info && static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(info)) == classWord)
                return std::string(host.ClassName(formType)) + ((type & code::kArrayOfClassBit) ? "[]" : "");
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "<type 0x%X>", static_cast<unsigned>(type));
    return text;
}

inline RegisteredFunction Describe(IFunction* function) {
    auto text = [](std::uint64_t refAddress) {
        const auto* ref = reinterpret_cast<const char* const*>(static_cast<std::uintptr_t>(refAddress));
        return std::string(ref && *ref ? *ref : "");
    };
    RegisteredFunction out;
    out.vtable = *reinterpret_cast<const void* const*>(function);
    out.name = text(CallSlot(function, 1));
    out.className = text(CallSlot(function, 2));
    std::uint32_t resultType = 0xFFFFFFFF;
    CallSlot(function, 4, {static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&resultType))});
    out.result = ScriptTypeName(resultType);
    out.paramCount = static_cast<std::uint32_t>(CallSlot(function, 5));
    const void* table = Ptr(function, function_at::kParams);
    for (std::uint32_t i = 0; table && i < out.paramCount && i < 16; ++i)
        out.params.push_back(ScriptTypeName(U32(table, function_at::kParamEntrySize * i + function_at::kParamType)));
    return out;
}

// "Int Function GetSpellType(Spell)"; a result of "none" is left out.
inline std::string ScriptSignature(const std::string& result, const std::string& name,
                                   const std::vector<std::string>& params) {
    std::string out = result == "none" ? "" : result + " ";
    out += "Function " + name + "(";
    for (std::size_t i = 0; i < params.size(); ++i) out += (i ? ", " : "") + params[i];
    return out + ")";
}
inline std::string ScriptSignature(const RegisteredFunction& f) { return ScriptSignature(f.result, f.name, f.params); }

}  // namespace testhost
