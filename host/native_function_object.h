#pragma once
// A native function object as the host sees it: the IFunction interface of
// 23 virtual slots, and every field after the virtual table pointer at +0x00,
// at its offset in the object, 52 bytes in all. The plugin's function classes
// (script/native_function.h) implement the interface and hold exactly these
// fields after their one virtual table pointer.
//
// Every slot is thiscall; booleans are one byte. Slot 0 is the host's deleting
// destructor: one flags argument, bit 0 meaning "also free the block". It is
// an ordinary virtual operation here, because a C++ virtual destructor would
// take two slots.

#include <cstddef>
#include <cstdint>

#include "host/abi.h"
#include "host/script_vm.h"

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

// One entry of the host-allocated parameter table.
struct NativeParam {
    std::uint32_t hostWord;  // 0
    ScriptTypeId type;       // 4
};
static_assert(sizeof(NativeParam) == 8);

// Fields marked "host" are never touched by the plugin.
struct NativeFunctionFields {
    std::uint32_t hostWord04;      // 04  host
    StringCache::Ref name;         // 08  filled by the host's init
    StringCache::Ref className;    // 0C  filled by the host's init
    StringCache::Ref auxName;      // 10
    ScriptTypeId resultType;       // 14
    NativeParam* params;           // 18  the host's table, one entry per parameter
    std::uint16_t hostHalf1C;      // 1C  host
    std::uint16_t paramCount;      // 1E  set by the host's init
    std::uint8_t isGlobal;         // 20  set by the host's init
    std::uint8_t flagByte;         // 21
    std::uint16_t unused22;        // 22  host
    std::uint32_t reservedWord;    // 24  host
    StringCache::Ref auxName2;     // 28
    void* callback;                // 2C
    bool passesContext;            // 30
};
inline constexpr std::size_t kNativeFieldsAt = 4;  // after the virtual table pointer
inline constexpr std::size_t kNativeFunctionObjectSize = 52;
static_assert(kNativeFieldsAt + offsetof(NativeFunctionFields, name) == 0x08);
static_assert(kNativeFieldsAt + offsetof(NativeFunctionFields, className) == 0x0C);
static_assert(kNativeFieldsAt + offsetof(NativeFunctionFields, auxName) == 0x10);
static_assert(kNativeFieldsAt + offsetof(NativeFunctionFields, resultType) == 0x14);
static_assert(kNativeFieldsAt + offsetof(NativeFunctionFields, params) == 0x18);
static_assert(kNativeFieldsAt + offsetof(NativeFunctionFields, hostHalf1C) == 0x1C);
static_assert(kNativeFieldsAt + offsetof(NativeFunctionFields, paramCount) == 0x1E);
static_assert(kNativeFieldsAt + offsetof(NativeFunctionFields, isGlobal) == 0x20);
static_assert(kNativeFieldsAt + offsetof(NativeFunctionFields, flagByte) == 0x21);
static_assert(kNativeFieldsAt + offsetof(NativeFunctionFields, unused22) == 0x22);
static_assert(kNativeFieldsAt + offsetof(NativeFunctionFields, reservedWord) == 0x24);
static_assert(kNativeFieldsAt + offsetof(NativeFunctionFields, auxName2) == 0x28);
static_assert(kNativeFieldsAt + offsetof(NativeFunctionFields, callback) == 0x2C);
static_assert(kNativeFieldsAt + offsetof(NativeFunctionFields, passesContext) == 0x30);
static_assert(kNativeFieldsAt + sizeof(NativeFunctionFields) == kNativeFunctionObjectSize);
