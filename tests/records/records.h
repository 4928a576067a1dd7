#pragma once
// Shared by the record tests: form type codes, byte spans for comparing with
// Host::Changed, and typed wrappers around a dispatched call.

#include <cstdint>
#include <vector>

#include "testhost/fixture.h"

namespace records {

inline constexpr std::uint32_t kFormType = sim::form_code::kForm;
inline constexpr std::uint32_t kEnchantmentType = sim::form_code::kEnchantment;
inline constexpr std::uint32_t kLightType = sim::form_code::kLight;
inline constexpr std::uint32_t kLeveledItemType = sim::form_code::kLeveledItem;
inline constexpr std::uint32_t kWeatherType = sim::form_code::kWeather;

inline constexpr std::uint32_t kMinusOne = 0xFFFFFFFFu;

// The byte offsets [offset, offset + bytes), as Host::Changed lists them.
inline std::vector<long> Span(long offset, long bytes) {
    std::vector<long> out;
    for (long i = 0; i < bytes; ++i) out.push_back(offset + i);
    return out;
}
inline const std::vector<long> kNothing{};

class RecordTest : public sim::PluginTest {
protected:
    // The Int a getter answers; the result cell must be an Int.
    std::uint32_t IntResult(const char* name, std::vector<ScriptValue> args) {
        const ScriptValue r = Call(name, std::move(args));
        EXPECT_EQ(r.type, script_type::kInt) << name;
        return r.payload;
    }
    // The Float a getter answers, as its bit pattern.
    std::uint32_t FloatBits(const char* name, std::vector<ScriptValue> args) {
        const ScriptValue r = Call(name, std::move(args));
        EXPECT_EQ(r.type, script_type::kFloat) << name;
        return r.payload;
    }
    // A setter: its result cell is None afterwards.
    void Set(const char* name, std::vector<ScriptValue> args) {
        const ScriptValue r = Call(name, std::move(args));
        EXPECT_EQ(r.type, script_type::kNone) << name;
    }
    static ScriptValue FloatOfBits(std::uint32_t bits) { return {script_type::kFloat, bits}; }
};

}  // namespace records
