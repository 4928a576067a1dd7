#pragma once
// Native function objects: the plugin's side of the host's IFunction
// interface. The host reads and writes these objects directly, so their layout
// (52 bytes) and the order of their 23 virtual slots are fixed. Every slot is
// thiscall; booleans are one byte.
//
// Slot 0 is the host's deleting destructor: one flags argument, bit 0 meaning
// "also free the block". It is an ordinary virtual operation here, because a
// C++ virtual destructor would take two slots.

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

class IFunction {
public:
    virtual HOST_MEMBER IFunction* Destroy(std::uint32_t flags) = 0;                    // 00
    virtual HOST_MEMBER StringCache::Ref* FunctionName() = 0;                           // 01
    virtual HOST_MEMBER StringCache::Ref* OwnerClassName() = 0;                         // 02
    virtual HOST_MEMBER StringCache::Ref* AuxName() = 0;                                // 03
    virtual HOST_MEMBER std::uint32_t* ResultType(std::uint32_t* out) = 0;              // 04
    virtual HOST_MEMBER std::uint32_t ParamCount() = 0;                                 // 05
    virtual HOST_MEMBER std::uint32_t ForwardA(std::uint32_t, std::uint32_t, std::uint32_t) = 0;  // 06
    virtual HOST_MEMBER std::uint32_t ParamCountAlt() = 0;                              // 07
    virtual HOST_MEMBER bool IsNativeCode() = 0;                                        // 08
    virtual HOST_MEMBER bool IsGlobal() = 0;                                            // 09
    virtual HOST_MEMBER bool ReservedFlag() = 0;                                        // 10
    virtual HOST_MEMBER std::uint32_t ReservedValue() = 0;                              // 11
    virtual HOST_MEMBER std::uint32_t ReservedWord() = 0;                               // 12
    virtual HOST_MEMBER StringCache::Ref* AuxName2() = 0;                               // 13
    virtual HOST_MEMBER void ReservedSink(std::uint32_t) = 0;                           // 14
    virtual HOST_MEMBER std::uint32_t ForwardB(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) = 0;  // 15
    virtual HOST_MEMBER std::uint32_t ForwardC() = 0;                                   // 16
    virtual HOST_MEMBER bool ReservedLookup(std::uint32_t, std::uint32_t* out) = 0;     // 17
    virtual HOST_MEMBER std::uint32_t ForwardD(std::uint32_t, std::uint32_t) = 0;       // 18
    virtual HOST_MEMBER std::uint8_t FlagByte() = 0;                                    // 19
    virtual HOST_MEMBER void SetFlagByte(std::uint8_t) = 0;                             // 20
    virtual HOST_MEMBER bool CallbackPresent() = 0;                                     // 21
    virtual HOST_MEMBER bool Dispatch(ScriptValue* receiver, ScriptRegistry* registry, std::uint32_t callTag,
                                      ScriptValue* result, CallFrame* frame) = 0;       // 22

protected:
    IFunction() = default;
    ~IFunction() = default;
};
inline constexpr std::size_t kFunctionSlots = 23;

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
        return HostNativeEntryA(this, a, b, c);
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
        return HostNativeEntryB(this, a, b, c, d);
    }
    HOST_MEMBER std::uint32_t ForwardC() override { return HostNativeEntryC(this); }
    HOST_MEMBER bool ReservedLookup(std::uint32_t, std::uint32_t* out) override {
        *out = 0;
        return false;
    }
    HOST_MEMBER std::uint32_t ForwardD(std::uint32_t a, std::uint32_t b) override { return HostNativeEntryD(this, a, b); }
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
        HostNativeFunctionInit(this, name, className, true, paramCount);
    }
    [[gnu::cold]] ~NativeFunction() { HostNativeFunctionRelease(this); }
};
static_assert(sizeof(NativeFunction) == kNativeFunctionObjectSize);

// A callback whose definition its header gives, short and called often, can
// be taken into its dispatch: its header sets this for it. Such a callback
// has a class of its own; the others share one class per signature.
template <auto Callback>
inline constexpr bool kDispatchTakesIn = false;

// One class per signature: R callback(StaticFunctionTag*, Params...). Inline
// is nullptr, and the callback is called through the object's field; or it is
// the callback itself, which the dispatch then calls directly.
template <auto Inline, class Receiver, class R, class... Params>
class NativeFunctionOf final : public NativeFunction {
    static_assert(!std::is_floating_point_v<R>, "a Float result is declared as FloatResult (script/function_types.h)");

public:
    using Callback = R (*)(Receiver*, Params...);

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
        const std::uint32_t position = HostArgBaseIndex(arguments, frame);
        if constexpr (std::is_null_pointer_v<decltype(Inline)>) {
            std::tuple<Params...> values{};
            ReadAll(arguments, frame, position, values, std::index_sequence_for<Params...>{});
            const auto callback = reinterpret_cast<Callback>(fields_.callback);
            if constexpr (std::is_void_v<R>) {
                std::apply([&](auto... v) { callback(nullptr, v...); }, values);
                result->AssignNone();
            } else {
                const R value = std::apply([&](auto... v) { return callback(nullptr, v...); }, values);
                WriteResult<R>(result, &value, registry);
            }
        } else {
            // A callback taken in: each argument read into a local of its
            // own, so only a value the host writes to is kept in memory, and
            // the callback called by its name, as only a direct call inlines.
            const R value = CallTakenIn(arguments, frame, position);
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
        (ReadArgument(&std::get<I>(values), HostArgValueAt(arguments, frame, I, position)), ...);
    }

    // The same order for a callback taken in: each argument is fetched into a
    // local of its own before the next, and the callback called with copies
    // of all of them, made only then.
    template <std::size_t I = 0, class... Fetched>
    [[gnu::always_inline]] static R CallTakenIn([[maybe_unused]] ArgumentList* arguments,
                                                [[maybe_unused]] CallFrame* frame,
                                                [[maybe_unused]] std::uint32_t position,
                                                const Fetched&... fetched) {
        if constexpr (I == sizeof...(Params)) {
            return Inline(nullptr, fetched...);
        } else {
            using T = std::tuple_element_t<I, std::tuple<Params...>>;
            const T value = Fetch<T>(arguments, frame, I, position);
            return CallTakenIn<I + 1>(arguments, frame, position, fetched..., value);
        }
    }
    template <class T>
    [[gnu::always_inline]] static T Fetch(ArgumentList* arguments, CallFrame* frame, std::uint32_t index,
                                          std::uint32_t position) {
        T value{};
        ReadArgument(&value, HostArgValueAt(arguments, frame, index, position));
        return value;
    }
};
static_assert(sizeof(NativeFunctionOf<nullptr, StaticFunctionTag, UInt32>) == kNativeFunctionObjectSize);

// Builds the native function object of a callback on class ClassName. The
// class follows from the callback's signature, so callbacks that share a
// signature share one class (but for one its dispatch takes in).
template <const char* ClassName, auto Callback>
[[gnu::cold]] IFunction* CreateNativeFunction(const char* name, ScriptRegistry* registry) {
    return [&]<class R, class... Params>(R (*)(StaticFunctionTag*, Params...)) -> IFunction* {
        if constexpr (kDispatchTakesIn<Callback>) {
            return new NativeFunctionOf<Callback, StaticFunctionTag, R, Params...>(name, ClassName, Callback, registry);
        } else {
            return new NativeFunctionOf<nullptr, StaticFunctionTag, R, Params...>(name, ClassName, Callback, registry);
        }
    }(Callback);
}

// The host's names for the members of the family, by parameter count.
template <class Receiver, class R>
using NativeFunction0 = NativeFunctionOf<nullptr, Receiver, R>;
template <class Receiver, class R, class T1>
using NativeFunction1 = NativeFunctionOf<nullptr, Receiver, R, T1>;
template <class Receiver, class R, class T1, class T2>
using NativeFunction2 = NativeFunctionOf<nullptr, Receiver, R, T1, T2>;
template <class Receiver, class R, class T1, class T2, class T3>
using NativeFunction3 = NativeFunctionOf<nullptr, Receiver, R, T1, T2, T3>;
template <class Receiver, class R, class T1, class T2, class T3, class T4>
using NativeFunction4 = NativeFunctionOf<nullptr, Receiver, R, T1, T2, T3, T4>;
template <class Receiver, class R, class T1, class T2, class T3, class T4, class T5>
using NativeFunction5 = NativeFunctionOf<nullptr, Receiver, R, T1, T2, T3, T4, T5>;
template <class Receiver, class R, class T1, class T2, class T3, class T4, class T5, class T6>
using NativeFunction6 = NativeFunctionOf<nullptr, Receiver, R, T1, T2, T3, T4, T5, T6>;
