#pragma once
// The registry's view of an added function object: its name, class,
// parameter types and result type as a script names them (Int, Float,
// String, Float[], the registry's class names such as Spell, Spell[] for an
// array of a class). Read as the virtual machine reads them: slots 1, 2, 4
// and 5 and the parameter table at +0x18, whose entry i holds its type word
// at +8i+4.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testhost/sim.h"
#include "testhost/thiscall_call.h"

class IFunction;

namespace sim {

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
    switch (type) {
        case 0: return "none";
        case 2: return "String";
        case 3: return "Int";
        case 4: return "Float";
        case 5: return "Bool";
        case 12: return "String[]";
        case 13: return "Int[]";
        case 14: return "Float[]";
        case 15: return "Bool[]";
        default: break;
    }
    if (type > 15) {
        Host& host = Host::Get();
        const std::uint32_t classWord = type & ~1u;
        for (std::uint32_t formType = 0; formType < 0x100; ++formType) {
            const ScriptClassInfo* info = host.ClassInfo(formType);
            if (info && static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(info)) == classWord)
                return std::string(host.ClassName(formType)) + ((type & 1) ? "[]" : "");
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
    auto word = [](const void* at) {
        std::uint32_t v;
        std::memcpy(&v, at, 4);
        return v;
    };
    RegisteredFunction out;
    out.vtable = *reinterpret_cast<const void* const*>(function);
    out.name = text(CallSlot(function, 1));
    out.className = text(CallSlot(function, 2));
    std::uint32_t resultType = 0xFFFFFFFF;
    CallSlot(function, 4, {static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&resultType))});
    out.result = ScriptTypeName(resultType);
    out.paramCount = static_cast<std::uint32_t>(CallSlot(function, 5));
    const auto* table = reinterpret_cast<const std::uint8_t*>(
        static_cast<std::uintptr_t>(word(reinterpret_cast<const std::uint8_t*>(function) + 0x18)));
    for (std::uint32_t i = 0; table && i < out.paramCount && i < 16; ++i)
        out.params.push_back(ScriptTypeName(word(table + 8 * i + 4)));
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

}  // namespace sim
