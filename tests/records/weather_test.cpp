// Weather forms: thirteen unsigned channel fields of 8, 16 and 32 bits.
#include <iterator>

#include "records.h"

namespace {
using namespace records;

constexpr std::uint32_t kWeatherSize = testhost::weather_at::kSize;

// Describes one channel by number, byte offset and width. The width drives the expected value as
// well as the span of bytes a store may change.
struct Field {
    std::uint32_t channel;
    std::uint32_t offset;
    std::uint32_t bytes;
};
// Every channel with the field it addresses.
const std::vector<Field> kFields = [] {
    std::vector<Field> out;
    // The channel number is the index, so kFields[n] is channel n; tests below rely on that when
    // they look a field up by its channel.
    for (std::uint32_t c = 0; c < std::size(testhost::weather_at::kChannels); ++c)
        out.push_back({c, testhost::weather_at::kChannels[c].offset, testhost::weather_at::kChannels[c].bytes});
    return out;
}();

// The field's bytes, little endian, widened with zeros.
std::uint32_t RawField(const std::uint8_t* weather, const Field& f) {
    std::uint32_t v = 0;
    // Byte i lands at bit 8 * i, so bytes 0x34, 0x12 give 0x1234. Reading the form directly keeps
    // the expected value independent of the getter under test.
    for (std::uint32_t i = 0; i < f.bytes; ++i) v |= static_cast<std::uint32_t>(weather[f.offset + i]) << (8 * i);
    return v;
}
std::uint32_t LowBits(std::uint32_t value, std::uint32_t bytes) {
    // Four bytes are handled apart because shifting a 32-bit value by 32 is undefined. For two
    // bytes the mask is 0xFFFF, so 0x3A2B1C0F becomes 0x1C0F.
    return bytes == 4 ? value : value & ((1u << (8 * bytes)) - 1);
}

class Weather : public RecordTest {
protected:
    // A weather whose channel bytes are 0x81, 0x82, ...: every one has its
    // top bit set, so a sign-extending read shows.
    std::uint8_t* PatternedWeather() {
        std::uint8_t* weather = host.NewForm(kWeather, kWeatherSize, 0x0004ABCD);
        // The top bit stays set for the first 127 bytes only: 0x81 + 126 is 0xFF, and the next
        // value would wrap to 0. The range from kFirst to kWeatherSize must not be longer than
        // that.
        for (std::uint32_t at = testhost::weather_at::kFirst; at < kWeatherSize; ++at)
            weather[at] = static_cast<std::uint8_t>(0x81 + at - testhost::weather_at::kFirst);
        return weather;
    }
};

TEST_F(Weather, EachChannelReadsItsFieldWidenedWithZeros) {
    std::uint8_t* weather = PatternedWeather();
    const testhost::Snapshot before = host.Snap(weather);
    for (const Field& f : kFields) {
        SCOPED_TRACE(testing::Message() << "channel " << f.channel);
        const std::uint32_t want = RawField(weather, f);
        // Guards the test itself. With the top bit clear, a sign-extending read would give the
        // same answer as a widening one; with it set, a byte 0x81 reads 0x81 in one case and
        // 0xFFFFFF81 in the other.
        ASSERT_EQ(want >> (8 * f.bytes - 1), 1u) << "the pattern sets the field's top bit";
        EXPECT_EQ(IntResult("GetWeatherInt", {Obj(weather), Int(f.channel)}), want);
    }
    EXPECT_EQ(host.Changed(weather, before), kNothing);
}

TEST_F(Weather, AByteHolding200Reads200) {
    std::uint8_t* weather = PatternedWeather();
    // As a signed byte, 200 would read -56. The test needs channel 5 to be one byte wide, since a
    // wider field would take in a patterned neighbour too.
    weather[kFields[5].offset] = 200;
    EXPECT_EQ(IntResult("GetWeatherInt", {Obj(weather), Int(5)}), 200u);
}

// Each store changes exactly its field's bytes and keeps the value's low bits.
TEST_F(Weather, EachChannelWritesOnlyItsFieldsBytes) {
    for (const Field& f : kFields) {
        SCOPED_TRACE(testing::Message() << "channel " << f.channel);
        std::uint8_t* weather = PatternedWeather();
        const testhost::Snapshot before = host.Snap(weather);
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
    // Values are cut to the field's width, not clamped: 300 is 256 + 44 and leaves 44, and 0x10005
    // leaves 5 in two bytes. A -1 reads back as 255 or 65535 from the narrow fields and as -1 only
    // from a four-byte one.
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
        const testhost::Snapshot before = host.Snap(weather);
        Set("SetWeatherInt", {Obj(weather), Int(c.channel), Int(c.value)});
        // Expects every byte of the field to differ, so the pattern must not already hold the
        // stored byte at that place.
        EXPECT_EQ(host.Changed(weather, before), Span(f.offset, f.bytes));
        // For -1 in channel 7 the getter's answer equals the one for a missing channel, so only
        // the raw bytes prove that the value was stored.
        EXPECT_EQ(RawField(weather, f), c.stored);
        EXPECT_EQ(IntResult("GetWeatherInt", {Obj(weather), Int(c.channel)}), c.stored);
    }
}

TEST_F(Weather, ChannelsOutsideTheTableReadMinusOneAndWriteNothing) {
    struct Case {
        const char* name;
        std::uint32_t channel;
    };
    // 13 is the first number past the table. Cut to 8 bits, 256 would be channel 0; cut to 16
    // bits, 2^16 + 6 would be channel 6.
    const Case cases[] = {{"13", 13}, {"-1", kMinusOne}, {"256", 256}, {"2^16 + 6", 0x10006}, {"2^31", 0x80000000u}};
    std::uint8_t* weather = PatternedWeather();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testhost::Snapshot before = host.Snap(weather);
        EXPECT_EQ(IntResult("GetWeatherInt", {Obj(weather), Int(c.channel)}), kMinusOne);
        Set("SetWeatherInt", {Obj(weather), Int(c.channel), Int(0x12345678)});
        EXPECT_EQ(host.Changed(weather, before), kNothing);
    }
}

// A None argument and a light passed where a weather is expected both reach
// the functions as no weather.
TEST_F(Weather, NoWeatherReadsMinusOneAndWritesNothing) {
    // The light is given a weather's size, so every channel's offset falls inside the compared
    // bytes.
    std::uint8_t* light = host.NewForm(kLight, kWeatherSize);
    for (bool none : {true, false}) {
        SCOPED_TRACE(none ? "None" : "a light");
        auto arg = [&] { return none ? None() : Obj(light); };
        const testhost::Snapshot before = host.Snap(light);
        for (const Field& f : kFields) {
            EXPECT_EQ(IntResult("GetWeatherInt", {arg(), Int(f.channel)}), kMinusOne) << "channel " << f.channel;
            Set("SetWeatherInt", {arg(), Int(f.channel), Int(0x12345678)});
        }
        // One comparison after the loop covers the stores to all channels.
        EXPECT_EQ(host.Changed(light, before), kNothing);
    }
}
}  // namespace
