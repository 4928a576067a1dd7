#pragma once
// The script virtual machine's objects as the plugin sees them: value cells,
// interned strings, class infos, object identities, arrays, argument access,
// and the virtual slots of the registry and the handle policy. Only the fields
// the plugin touches are named; everything else is the host's.

#include <cstddef>
#include <cstdint>

#include "host/abi.h"

class IFunction;  // a native function object's interface (host/native_function_object.h)

// One word designating a NUL-terminated text interned in the host's string
// cache; null means no text. Made only through the host, never released.
struct StringCache {
    struct Ref {
        const char* data;  // 00

        Ref() : data(nullptr) {}
        // Through the host's constructor routine (host/routines.h).
        explicit Ref(const char* text);
        const char* c_str() const { return data ? data : ""; }
    };
};
static_assert(sizeof(StringCache::Ref) == 4);

// Type word of a value cell: a basic code, or above the basic codes the address
// of a ScriptClassInfo (bit 0 set: an array of that class).
using ScriptTypeId = std::uint32_t;
namespace script_type {
inline constexpr ScriptTypeId kNone = 0;
inline constexpr ScriptTypeId kObject = 1;
inline constexpr ScriptTypeId kString = 2;
inline constexpr ScriptTypeId kInt = 3;
inline constexpr ScriptTypeId kFloat = 4;
inline constexpr ScriptTypeId kBool = 5;
inline constexpr ScriptTypeId kObjectArray = 11;
inline constexpr ScriptTypeId kStringArray = 12;
inline constexpr ScriptTypeId kIntArray = 13;
inline constexpr ScriptTypeId kFloatArray = 14;
inline constexpr ScriptTypeId kBoolArray = 15;
inline constexpr ScriptTypeId kLastBasic = 15;
inline constexpr ScriptTypeId kArrayOfClassBit = 1;
}  // namespace script_type

struct ScriptClassInfo;
struct ScriptObjectIdentity;

// The host's 8-byte value cell. The plugin writes cells through the
// operations of script/value.h, which first hand the old content to the
// host's release.
struct ScriptValue {
    ScriptTypeId type;      // 00
    std::uint32_t payload;  // 04

    // The basic code of the cell's kind: a class type word counts as an
    // object, or an array of objects.
    ScriptTypeId BaseKind() const {
        if (type <= script_type::kLastBasic) return type;
        return (type & script_type::kArrayOfClassBit) ? script_type::kObjectArray : script_type::kObject;
    }
};
static_assert(sizeof(ScriptValue) == 8);
static_assert(offsetof(ScriptValue, payload) == 0x04);

using ObjectHandle = std::uint64_t;

// A script class description; its address is the type word of its objects.
struct ScriptClassInfo {
    std::uint32_t refCount;     // 00  interlocked only
    StringCache::Ref name;      // 04
};
static_assert(offsetof(ScriptClassInfo, name) == 0x04);

// One script object. Lock word: bit 31 locked, bits 0..30 the count.
struct ScriptObjectIdentity {
    std::uint32_t hostWord00;        // 00
    ScriptClassInfo* classInfo;      // 04
    std::uint32_t hostWords08[2];    // 08
    ObjectHandle handle;             // 10
    std::uint32_t lockWord;          // 18
};
static_assert(offsetof(ScriptObjectIdentity, classInfo) == 0x04);
static_assert(offsetof(ScriptObjectIdentity, handle) == 0x10);
static_assert(offsetof(ScriptObjectIdentity, lockWord) == 0x18);
inline constexpr std::uint32_t kIdentityLockBit = 0x80000000u;

// One script array: its cells lie back to back after the header.
struct ScriptArrayObject {
    std::uint32_t hostWords00[2];    // 00
    std::uint32_t count;             // 08
    std::uint32_t hostWords0C[2];    // 0C
    ScriptValue elements[1];         // 14  `count` cells
};
static_assert(offsetof(ScriptArrayObject, count) == 0x08);
static_assert(offsetof(ScriptArrayObject, elements) == 0x14);

// Argument access of one native call.
struct ArgumentList;
struct CallFrame {
    ArgumentList* arguments;  // 00
};

struct BindPolicy;
struct HandlePolicy;
struct ScriptRegistry;

struct HandlePolicyVtbl {
    void* slot00;
    bool (HOST_MEMBER* isHandleOfType)(HandlePolicy*, std::uint32_t formType, ObjectHandle);  // 01
    bool (HOST_MEMBER* isHandleValid)(HandlePolicy*, ObjectHandle);                           // 02
    ObjectHandle (HOST_MEMBER* invalidHandle)(HandlePolicy*);                                 // 03
    ObjectHandle (HOST_MEMBER* makeHandle)(HandlePolicy*, std::uint32_t formType, const void* form);  // 04
    void* slots05to07[3];
    void* (HOST_MEMBER* resolveHandle)(HandlePolicy*, std::uint32_t formType, ObjectHandle);  // 08
    void (HOST_MEMBER* retainHandle)(HandlePolicy*, ObjectHandle);                            // 09
    void (HOST_MEMBER* releaseHandle)(HandlePolicy*, ObjectHandle);                           // 10
};
static_assert(offsetof(HandlePolicyVtbl, isHandleOfType) == 1 * 4);
static_assert(offsetof(HandlePolicyVtbl, isHandleValid) == 2 * 4);
static_assert(offsetof(HandlePolicyVtbl, invalidHandle) == 3 * 4);
static_assert(offsetof(HandlePolicyVtbl, makeHandle) == 4 * 4);
static_assert(offsetof(HandlePolicyVtbl, resolveHandle) == 8 * 4);
static_assert(offsetof(HandlePolicyVtbl, retainHandle) == 9 * 4);
static_assert(offsetof(HandlePolicyVtbl, releaseHandle) == 10 * 4);
inline constexpr std::size_t kHandlePolicySlots = 11;

struct HandlePolicy {
    const HandlePolicyVtbl* vtbl;  // 00

    bool IsHandleOfType(std::uint32_t formType, ObjectHandle h) { return vtbl->isHandleOfType(this, formType, h); }
    bool IsHandleValid(ObjectHandle h) { return vtbl->isHandleValid(this, h); }
    ObjectHandle InvalidHandle() { return vtbl->invalidHandle(this); }
    ObjectHandle MakeHandle(std::uint32_t formType, const void* form) { return vtbl->makeHandle(this, formType, form); }
    void* ResolveHandle(std::uint32_t formType, ObjectHandle h) { return vtbl->resolveHandle(this, formType, h); }
    void RetainHandle(ObjectHandle h) { vtbl->retainHandle(this, h); }
    void ReleaseHandle(ObjectHandle h) { vtbl->releaseHandle(this, h); }
};

struct ScriptRegistryVtbl {
    void* slots00to09[10];
    bool (HOST_MEMBER* classInfoForType)(ScriptRegistry*, std::uint32_t formType, ScriptClassInfo** out);  // 10
    void* slots11to12[2];
    bool (HOST_MEMBER* formTypeOfClass)(ScriptRegistry*, const StringCache::Ref* className, std::uint32_t* out);  // 13
    void* slots14to19[6];
    bool (HOST_MEMBER* createObject)(ScriptRegistry*, const StringCache::Ref* className, ScriptObjectIdentity** out);  // 20
    void* slots21to22[2];
    bool (HOST_MEMBER* addFunction)(ScriptRegistry*, IFunction* function);  // 23
    void* slot24;
    bool (HOST_MEMBER* applyFunctionFlags)(ScriptRegistry*, const char* className, const char* functionName, std::uint32_t flags);  // 25
    void* slot26;
    bool (HOST_MEMBER* findBoundObject)(ScriptRegistry*, ObjectHandle, const char* className, ScriptObjectIdentity** out);  // 27
    void* slots28to43[16];
    HandlePolicy* (HOST_MEMBER* handlePolicyOf)(ScriptRegistry*);  // 44
    void* slot45;
    BindPolicy* (HOST_MEMBER* bindPolicyOf)(ScriptRegistry*);  // 46
};
static_assert(offsetof(ScriptRegistryVtbl, classInfoForType) == 10 * 4);
static_assert(offsetof(ScriptRegistryVtbl, formTypeOfClass) == 13 * 4);
static_assert(offsetof(ScriptRegistryVtbl, createObject) == 20 * 4);
static_assert(offsetof(ScriptRegistryVtbl, addFunction) == 23 * 4);
static_assert(offsetof(ScriptRegistryVtbl, applyFunctionFlags) == 25 * 4);
static_assert(offsetof(ScriptRegistryVtbl, findBoundObject) == 27 * 4);
static_assert(offsetof(ScriptRegistryVtbl, handlePolicyOf) == 44 * 4);
static_assert(offsetof(ScriptRegistryVtbl, bindPolicyOf) == 46 * 4);
inline constexpr std::size_t kScriptRegistrySlots = 47;

struct ScriptRegistry {
    const ScriptRegistryVtbl* vtbl;  // 00

    bool ClassInfoForType(std::uint32_t formType, ScriptClassInfo** out) { return vtbl->classInfoForType(this, formType, out); }
    bool FormTypeOfClass(const StringCache::Ref* className, std::uint32_t* out) { return vtbl->formTypeOfClass(this, className, out); }
    bool CreateObject(const StringCache::Ref* className, ScriptObjectIdentity** out) { return vtbl->createObject(this, className, out); }
    void AddFunction(IFunction* function) { vtbl->addFunction(this, function); }
    void ApplyFunctionFlags(const char* className, const char* functionName, std::uint32_t flags) {
        vtbl->applyFunctionFlags(this, className, functionName, flags);
    }
    bool FindBoundObject(ObjectHandle h, const char* className, ScriptObjectIdentity** out) {
        return vtbl->findBoundObject(this, h, className, out);
    }
    HandlePolicy* HandlePolicyOf() { return vtbl->handlePolicyOf(this); }
    BindPolicy* BindPolicyOf() { return vtbl->bindPolicyOf(this); }
};

// The script VM object behind the VM singleton word; only its registry is used.
struct ScriptVM {
    std::uint8_t hostBytes00[0x100];  // 000
    ScriptRegistry* registry;         // 100
};
static_assert(offsetof(ScriptVM, registry) == 0x100);
