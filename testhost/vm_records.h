#pragma once
// The script VM's records as the simulated host reads and writes them: by the
// offsets of testhost/facts.h, never through the plugin's structs, whose type
// names are used only as the pointer types that cross between the host and the
// plugin. A plugin whose layout is wrong then reads what the host did not
// write there.

#include <cstdint>

#include "host/script_vm.h"
#include "testhost/facts.h"

namespace testhost {

static_assert(sizeof(ScriptValue) == cell_at::kSize, "a cell the plugin declares is not the host's 8 bytes");

inline std::uint8_t* Raw(const void* record) { return static_cast<std::uint8_t*>(const_cast<void*>(record)); }
inline std::uint32_t* WordRef(const void* record, std::uint32_t offset) {
    return reinterpret_cast<std::uint32_t*>(Raw(record) + offset);
}

// ---- value cells
inline ScriptValue MakeCell(std::uint32_t type, std::uint32_t payload) {
    ScriptValue cell;
    PutU32(&cell, cell_at::kType, type);
    PutU32(&cell, cell_at::kPayload, payload);
    return cell;
}
inline std::uint32_t CellType(const ScriptValue& cell) { return U32(&cell, cell_at::kType); }
inline std::uint32_t CellPayload(const ScriptValue& cell) { return U32(&cell, cell_at::kPayload); }
inline void SetCellPayload(ScriptValue& cell, std::uint32_t payload) { PutU32(&cell, cell_at::kPayload, payload); }

// ---- class infos: a count, and the name as one text reference
inline std::uint32_t* ClassRefCount(const ScriptClassInfo* classInfo) {
    return WordRef(classInfo, class_info_at::kRefCount);
}
inline const char* ClassNameOf(const ScriptClassInfo* classInfo) {
    return static_cast<const char*>(Ptr(classInfo, class_info_at::kName));
}

// ---- identities
inline std::uint32_t* LockWordOf(const ScriptObjectIdentity* identity) {
    return WordRef(identity, identity_at::kLockWord);
}
inline ScriptClassInfo* ClassOf(const ScriptObjectIdentity* identity) {
    return static_cast<ScriptClassInfo*>(Ptr(identity, identity_at::kClassInfo));
}
inline ObjectHandle HandleOfIdentity(const ScriptObjectIdentity* identity) { return U64(identity, identity_at::kHandle); }
inline void SetHandleOfIdentity(ScriptObjectIdentity* identity, ObjectHandle handle) {
    PutU32(identity, identity_at::kHandle, static_cast<std::uint32_t>(handle));
    PutU32(identity, identity_at::kHandle + 4, static_cast<std::uint32_t>(handle >> 32));
}

// ---- arrays: a count of references, the element count, the cells
inline std::uint32_t* ArrayRefCount(const ScriptArrayObject* array) { return WordRef(array, array_at::kRefCount); }
inline std::uint32_t ArrayLength(const ScriptArrayObject* array) { return U32(array, array_at::kCount); }
inline ScriptValue* ArrayCells(const ScriptArrayObject* array) {
    return reinterpret_cast<ScriptValue*>(Raw(array) + array_at::kElements);
}

}  // namespace testhost
