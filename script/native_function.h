#pragma once
// Native function objects: the plugin's implementation of the host's IFunction
// interface (host/native_function_object.h), one class per signature, whose
// dispatch reads the arguments, calls the callback and writes the result.

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "host/abi.h"
#include "host/native_function_object.h"
#include "host/routines.h"
#include "host/script_vm.h"
#include "script/function_types.h"
#include "script/value.h"

// Answers every slot that does not depend on the signature, from the object's
// own fields or by forwarding to the host. Objects live in the host heap.
class NativeFunctionBase : public IFunction {
public:
    static void* operator new(std::size_t size) noexcept { return HostHeapAllocate(size); }
    static void operator delete(void* block) { HostHeapFree(block); }

    HOST_MEMBER StringCache::Ref* FunctionName() override { return &fields_.name; }
    HOST_MEMBER StringCache::Ref* OwnerClassName() override { return &fields_.className; }
    HOST_MEMBER StringCache::Ref* AuxName() override { return &fields_.auxName; }
    HOST_MEMBER std::uint32_t* ResultType(std::uint32_t* out) override {
        *out = fields_.resultType;
        return out;
    }
    HOST_MEMBER std::uint32_t ParamCount() override { return fields_.paramCount; }
    HOST_MEMBER std::uint32_t ForwardA(std::uint32_t a, std::uint32_t b, std::uint32_t c) override {
        return host::NativeEntryA(this, a, b, c);
    }
    HOST_MEMBER std::uint32_t ParamCountAlt() override { return fields_.paramCount; }
    HOST_MEMBER bool IsNativeCode() override { return true; }
    HOST_MEMBER bool IsGlobal() override { return fields_.isGlobal != 0; }
    HOST_MEMBER bool ReservedFlag() override { return false; }
    HOST_MEMBER std::uint32_t ReservedValue() override { return 0; }
    HOST_MEMBER std::uint32_t ReservedWord() override { return fields_.reservedWord; }
    HOST_MEMBER StringCache::Ref* AuxName2() override { return &fields_.auxName2; }
    HOST_MEMBER void ReservedSink(std::uint32_t) override {}
    HOST_MEMBER std::uint32_t ForwardB(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) override {
        return host::NativeEntryB(this, a, b, c, d);
    }
    HOST_MEMBER std::uint32_t ForwardC() override { return host::NativeEntryC(this); }
    HOST_MEMBER bool ReservedLookup(std::uint32_t, std::uint32_t* out) override {
        *out = 0;
        return false;
    }
    HOST_MEMBER std::uint32_t ForwardD(std::uint32_t a, std::uint32_t b) override {
        return host::NativeEntryD(this, a, b);
    }
    HOST_MEMBER std::uint8_t FlagByte() override { return fields_.flagByte; }
    HOST_MEMBER void SetFlagByte(std::uint8_t value) override { fields_.flagByte = value; }

protected:
    // The name fields start empty (null); the host's init fills two of them.
    NativeFunctionBase() = default;
    ~NativeFunctionBase() = default;  // the host's release owns the name fields

    NativeFunctionFields fields_;  // default-initialised: the host's words stay untouched
};
static_assert(sizeof(NativeFunctionBase) == kNativeFieldsAt + sizeof(NativeFunctionFields),
              "the fields follow the one virtual table pointer");

// Makes and releases the host-side part, and holds the callback.
class NativeFunction : public NativeFunctionBase {
public:
    HOST_MEMBER bool CallbackPresent() override { return fields_.callback != nullptr; }

protected:
    [[gnu::cold]] NativeFunction(const char* name, const char* className, std::uint32_t paramCount) {
        host::NativeFunctionInit(this, name, className, 1u, paramCount);  // a global function
    }
    [[gnu::cold]] ~NativeFunction() { host::NativeFunctionRelease(this); }
};
static_assert(sizeof(NativeFunction) == kNativeFunctionObjectSize);

// One class per signature: R callback(StaticFunctionTag*, Params...), called
// through the object's field.
template <class R, class... Params>
class NativeFunctionOf final : public NativeFunction {
    static_assert(!std::is_floating_point_v<R>, "a Float result is declared as FloatResult (script/function_types.h)");

public:
    using Callback = R (*)(StaticFunctionTag*, Params...);

    // Registration and destruction run once per function: built for size.
    [[gnu::cold, gnu::noinline]] NativeFunctionOf(const char* name, const char* className, Callback callback, ScriptRegistry* registry)
        : NativeFunction(name, className, sizeof...(Params)) {
        fields_.callback = reinterpret_cast<void*>(callback);
        fields_.passesContext = false;  // callbacks take (receiver, args...)
        std::size_t i = 0;
        ((fields_.params[i++].type = TypeIdOf<Params>(registry)), ...);
        fields_.resultType = TypeIdOf<R>(registry);
    }

    [[gnu::cold]] HOST_MEMBER IFunction* Destroy(std::uint32_t flags) override {
        this->~NativeFunctionOf();
        if (flags & 1) operator delete(this);
        return this;
    }

    HOST_MEMBER bool Dispatch(ScriptValue*, ScriptRegistry* registry, std::uint32_t, ScriptValue* result,
                              CallFrame* frame) override {
        ArgumentList* arguments = frame->arguments;
        const std::uint32_t position = host::ArgBaseIndex(arguments, frame);
        std::tuple<Params...> values{};
        ReadAll(arguments, frame, position, values, std::index_sequence_for<Params...>{});
        const auto callback = reinterpret_cast<Callback>(fields_.callback);
        if constexpr (std::is_void_v<R>) {
            std::apply([&](auto... v) { callback(nullptr, v...); }, values);
            AssignNone(result);
        } else {
            const R value = std::apply([&](auto... v) { return callback(nullptr, v...); }, values);
            WriteResult<R>(result, &value, registry);
        }
        return true;
    }

private:
    ~NativeFunctionOf() = default;

    // Each argument is fetched and converted before the next is fetched.
    template <std::size_t... I>
    static void ReadAll([[maybe_unused]] ArgumentList* arguments, [[maybe_unused]] CallFrame* frame,
                        [[maybe_unused]] std::uint32_t position, std::tuple<Params...>& values,
                        std::index_sequence<I...>) {
        (ReadArgument(&std::get<I>(values), host::ArgValueAt(arguments, frame, I, position)), ...);
    }
};
static_assert(sizeof(NativeFunctionOf<std::uint32_t>) == kNativeFunctionObjectSize);

// Builds the native function object of a callback on class ClassName. The
// class follows from the callback's signature, so callbacks that share a
// signature share one class.
template <const char* ClassName, auto Callback>
[[gnu::cold]] IFunction* CreateNativeFunction(const char* name, ScriptRegistry* registry) {
    return [&]<class R, class... Params>(R (*)(StaticFunctionTag*, Params...)) -> IFunction* {
        return new NativeFunctionOf<R, Params...>(name, ClassName, Callback, registry);
    }(Callback);
}
