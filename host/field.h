#pragma once
// Access to a record field given by its byte offset and width, for the forms
// whose fields are addressed through a channel table. Each access is one load
// or store of the field's own width; narrower fields keep the value's low bits
// and read back widened with zeros.

#include <cstdint>
#include <cstring>

inline std::uint32_t ReadField(const void* record, std::uint16_t offset, std::uint8_t bytes) {
    const auto* at = static_cast<const std::uint8_t*>(record) + offset;
    switch (bytes) {
        case 1: return *at;
        case 2: { std::uint16_t v; std::memcpy(&v, at, 2); return v; }
        default: { std::uint32_t v; std::memcpy(&v, at, 4); return v; }
    }
}

inline void WriteField(void* record, std::uint16_t offset, std::uint8_t bytes, std::uint32_t value) {
    auto* at = static_cast<std::uint8_t*>(record) + offset;
    switch (bytes) {
        case 1: *at = static_cast<std::uint8_t>(value); break;
        case 2: { const auto v = static_cast<std::uint16_t>(value); std::memcpy(at, &v, 2); break; }
        default: std::memcpy(at, &value, 4); break;
    }
}
