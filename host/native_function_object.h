#pragma once
// What the host reads and writes of a native function object: every field
// after the virtual table pointer at +0x00, at its offset in the object. The
// plugin's function classes (script/native_function.h) hold exactly these
// fields after their one virtual table pointer, 52 bytes in all.

#include <cstddef>
#include <cstdint>

#include "host/script_vm.h"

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
