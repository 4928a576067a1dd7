#include "script/value.h"

#include <bit>

#include "host/routines.h"

StringCache::Ref::Ref(const char* text) { StringRefConstruct(this, text); }

ScriptTypeId ScriptValue::BaseKind() const {
    if (type <= script_type::kLastBasic) return type;
    return (type & script_type::kArrayOfClassBit) ? script_type::kObjectArray : script_type::kObject;
}

void ScriptValue::AssignNone() {
    ScriptValueRelease(this);
    type = script_type::kNone;
    payload = 0;
}

void ScriptValue::AssignInt(std::uint32_t value) {
    ScriptValueRelease(this);
    type = script_type::kInt;
    payload = value;
}

void ScriptValue::AssignFloat(float value) {
    ScriptValueRelease(this);
    type = script_type::kFloat;
    payload = std::bit_cast<std::uint32_t>(value);
}

void ScriptValue::AssignString(const char* text) {
    ScriptValueRelease(this);
    type = script_type::kString;
    // The payload is a Ref of the host's; it holds nothing after the release.
    payload = 0;
    StringRefAssign(reinterpret_cast<StringCache::Ref*>(&payload), text);
}

void ScriptConversion<UInt32>::Read(UInt32* out, const ScriptValue* value) {
    switch (value->type) {
        case script_type::kInt: *out = value->payload; break;
        case script_type::kFloat: *out = TruncateToLow32(std::bit_cast<float>(value->payload)); break;
        case script_type::kBool: *out = value->payload & 0xFF; break;
        default: *out = 0; break;
    }
}

void ScriptConversion<float>::Read(float* out, const ScriptValue* value) {
    switch (value->type) {
        case script_type::kInt: *out = static_cast<float>(static_cast<std::int32_t>(value->payload)); break;
        case script_type::kFloat: *out = std::bit_cast<float>(value->payload); break;
        case script_type::kBool: *out = static_cast<float>(value->payload & 0xFF); break;
        default: *out = 0.0f; break;
    }
}

void ScriptConversion<StringCache::Ref>::Read(StringCache::Ref* out, const ScriptValue* value) {
    const char* text = value->type == script_type::kString ? reinterpret_cast<const char*>(value->payload) : nullptr;
    StringRefAssign(out, text);
}
