#pragma once
// Shared by the record tests: byte spans for comparing with Host::Changed and
// the fixture they run in.

#include <cstdint>
#include <vector>

#include "testhost/fixture.h"

namespace records {

using namespace testhost::form_code;

inline constexpr std::uint32_t kMinusOne = 0xFFFFFFFFu;

// The byte offsets [offset, offset + bytes), as Host::Changed lists them.
inline std::vector<long> Span(long offset, long bytes) {
    std::vector<long> out;
    for (long i = 0; i < bytes; ++i) out.push_back(offset + i);
    return out;
}
inline const std::vector<long> kNothing{};

using RecordTest = testhost::PluginTest;

}  // namespace records
