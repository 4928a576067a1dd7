// Weather forms: thirteen unsigned channel fields of 8, 16 and 32 bits.
#include "records.h"

namespace {
using namespace records;

constexpr std::uint32_t kWeatherSize = 0x56C;  // ends right after the last field

struct Field {
    std::uint32_t channel;
    std::uint32_t offset;
    std::uint32_t bytes;
};
constexpr Field kFields[] = {
    {0, 0x558, 1}, {1, 0x559, 1}, {2, 0x55A, 1},  {3, 0x55B, 1},  {4, 0x55C, 1},  {5, 0x55D, 1}, {6, 0x55E, 2},
    {7, 0x560, 4}, {8, 0x564, 4}, {9, 0x568, 1}, {10, 0x569, 1}, {11, 0x56A, 1}, {12, 0x56B, 1},
};

// The field's bytes, little endian, widened with zeros.
std::uint32_t RawField(const std::uint8_t* weather, const Field& f) {
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < f.bytes; ++i) v |= static_cast<std::uint32_t>(weather[f.offset + i]) << (8 * i);
    return v;
}
std::uint32_t LowBits(std::uint32_t value, std::uint32_t bytes) {
    return bytes == 4 ? value : value & ((1u << (8 * bytes)) - 1);
}

class Weather : public RecordTest {
protected:
    // A weather whose channel bytes are 0x81, 0x82, ...: every one has its
    // top bit set, so a sign-extending read shows.
    std::uint8_t* PatternedWeather() {
        std::uint8_t* weather = host.NewForm(kWeatherType, kWeatherSize, 0x0004ABCD);
        for (std::uint32_t at = 0x558; at < kWeatherSize; ++at) weather[at] = static_cast<std::uint8_t>(0x81 + at - 0x558);
        return weather;
    }
};

TEST_F(Weather, EachChannelReadsItsFieldWidenedWithZeros) {
    std::uint8_t* weather = PatternedWeather();
    const sim::Snapshot before = host.Snap(weather);
    for (const Field& f : kFields) {
        SCOPED_TRACE(testing::Message() << "channel " << f.channel);
        const std::uint32_t want = RawField(weather, f);
        ASSERT_EQ(want >> (8 * f.bytes - 1), 1u) << "the pattern sets the field's top bit";
        EXPECT_EQ(IntResult("GetWeatherInt", {Obj(weather), Int(f.channel)}), want);
    }
    EXPECT_EQ(host.Changed(weather, before), kNothing);
}

TEST_F(Weather, AByteHolding200Reads200) {
    std::uint8_t* weather = PatternedWeather();
    weather[0x55D] = 200;
    EXPECT_EQ(IntResult("GetWeatherInt", {Obj(weather), Int(5)}), 200u);
}

// Each store changes exactly its field's bytes and keeps the value's low bits.
TEST_F(Weather, EachChannelWritesOnlyItsFieldsBytes) {
    for (const Field& f : kFields) {
        SCOPED_TRACE(testing::Message() << "channel " << f.channel);
        std::uint8_t* weather = PatternedWeather();
        const sim::Snapshot before = host.Snap(weather);
        const std::uint32_t value = 0x3A2B1C0Fu;  // no byte matches the pattern
        Set("SetWeatherInt", {Obj(weather), Int(f.channel), Int(value)});
        EXPECT_EQ(host.Changed(weather, before), Span(f.offset, f.bytes));
        EXPECT_EQ(RawField(weather, f), LowBits(value, f.bytes));
        EXPECT_EQ(IntResult("GetWeatherInt", {Obj(weather), Int(f.channel)}), LowBits(value, f.bytes));
    }
}

TEST_F(Weather, StoresKeepTheLowBits) {
    struct Case {
        const char* name;
        std::uint32_t channel;
        std::uint32_t value;
        std::uint32_t stored;  // what the field then holds and reads as
    };
    const Case cases[] = {
        {"300 in a byte", 0, 300, 44},
        {"256 in a byte", 0, 256, 0},
        {"-1 in a byte", 12, kMinusOne, 255},
        {"2^16 + 5 in channel 6", 6, 0x10005, 5},
        {"-1 in channel 6", 6, kMinusOne, 65535},
        {"-1 in channel 7", 7, kMinusOne, kMinusOne},
        {"2^31 + 1 in channel 8", 8, 0x80000001u, 0x80000001u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Field& f = kFields[c.channel];
        std::uint8_t* weather = PatternedWeather();
        const sim::Snapshot before = host.Snap(weather);
        Set("SetWeatherInt", {Obj(weather), Int(c.channel), Int(c.value)});
        EXPECT_EQ(host.Changed(weather, before), Span(f.offset, f.bytes));
        EXPECT_EQ(RawField(weather, f), c.stored);
        EXPECT_EQ(IntResult("GetWeatherInt", {Obj(weather), Int(c.channel)}), c.stored);
    }
}

TEST_F(Weather, ChannelsOutsideTheTableReadMinusOneAndWriteNothing) {
    struct Case {
        const char* name;
        std::uint32_t channel;
    };
    const Case cases[] = {{"13", 13}, {"-1", kMinusOne}, {"256", 256}, {"2^16 + 6", 0x10006}, {"2^31", 0x80000000u}};
    std::uint8_t* weather = PatternedWeather();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sim::Snapshot before = host.Snap(weather);
        EXPECT_EQ(IntResult("GetWeatherInt", {Obj(weather), Int(c.channel)}), kMinusOne);
        Set("SetWeatherInt", {Obj(weather), Int(c.channel), Int(0x12345678)});
        EXPECT_EQ(host.Changed(weather, before), kNothing);
    }
}

// A None argument and a light passed where a weather is expected both reach
// the functions as no weather.
TEST_F(Weather, NoWeatherReadsMinusOneAndWritesNothing) {
    std::uint8_t* light = host.NewForm(kLightType, kWeatherSize);
    for (bool none : {true, false}) {
        SCOPED_TRACE(none ? "None" : "a light");
        auto arg = [&] { return none ? None() : Obj(light); };
        const sim::Snapshot before = host.Snap(light);
        for (const Field& f : kFields) {
            EXPECT_EQ(IntResult("GetWeatherInt", {arg(), Int(f.channel)}), kMinusOne) << "channel " << f.channel;
            Set("SetWeatherInt", {arg(), Int(f.channel), Int(0x12345678)});
        }
        EXPECT_EQ(host.Changed(light, before), kNothing);
    }
}
}  // namespace
