#pragma once
// The script functions of the class, in registration order.

#include <cstdint>
#include <span>

#include "plugin/identity.h"
#include "script/native_function.h"

struct FunctionRow {
    const char* name;
    // Builds the row's native function object in the host heap; null when the
    // heap refuses the block.
    IFunction* (*create)(const char* name, ScriptRegistry* registry);
    std::uint32_t flags;  // applied after every row has been added; 0 for none
};

std::span<const FunctionRow> FunctionTable();

// Adds one object per row, in order, then applies the rows' flags.
[[gnu::cold]] void RegisterFunctionRows(ScriptRegistry* registry, std::span<const FunctionRow> rows);

// The native function class of a callback follows from its signature, so rows
// that share a signature share one class.
template <auto Callback>
[[gnu::cold]] IFunction* CreateNativeFunction(const char* name, ScriptRegistry* registry) {
    return [&]<class R, class... Params>(R (*)(StaticFunctionTag*, Params...)) -> IFunction* {
        return new NativeFunctionOf<StaticFunctionTag, R, Params...>(name, kScriptClassName, Callback, registry);
    }(Callback);
}
