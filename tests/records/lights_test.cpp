// Light forms: the duration and radius accessors and the eleven channel words.
#include <iterator>

#include "records.h"

namespace {
using namespace records;
using testhost::PutU32;
using testhost::U32;

using namespace testhost::light_at;
// Patterned words: kPattern | offset, no byte 0 or canary, so any store shows.
constexpr std::uint32_t kPattern = 0x5A6B7C00;

// Ties a channel number to the byte offset its word should have; the tests use the offset both to
// work out the expected pattern and to name the bytes a store may change.
struct Channel {
    std::uint32_t channel;
    std::uint32_t offset;
};
// Every channel with the word it addresses.
std::vector<Channel> AllChannels() {
    std::vector<Channel> out;
    // A channel's number is its index in kChannels, so the table's order is the numbering the
    // tests expect and its length decides how many channels they cover.
    for (std::uint32_t c = 0; c < std::size(kChannels); ++c) out.push_back({c, kChannels[c]});
    return out;
}

class Lights : public RecordTest {
protected:
    // A light whose words from the duration on all differ, the unchannelled ones too.
    std::uint8_t* PatternedLight() {
        std::uint8_t* light = host.NewForm(kLight, kSize, 0x00012345);
        // The low ten bits of kPattern are clear, so for offsets below 0x400 the OR gives each
        // word its own value: offset 0x10 would hold 0x5A6B7C10. A read from a wrong word
        // therefore cannot pass. The range from kDuration to kSize must be a multiple of 4, or the
        // last store runs past the form.
        for (std::uint32_t at = kDuration; at < kSize; at += 4) PutU32(light, at, kPattern | at);
        return light;
    }
};

TEST_F(Lights, EachChannelReadsAndWritesItsOwnWord) {
    std::uint8_t* light = PatternedLight();
    for (const Channel& c : AllChannels()) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel);
        // One light serves all the channels, so the snapshot is taken anew in each round;
        // otherwise words stored for earlier channels would count as changes here. It also
        // precedes the getter, to show that reading stores nothing.
        const testhost::Snapshot before = host.Snap(light);
        EXPECT_EQ(IntResult("GetLightInt", {Obj(light), Int(c.channel)}), kPattern | c.offset);
        EXPECT_EQ(host.Changed(light, before), kNothing);

        // Adding the channel makes each stored value unique, for example 0x1357240A for channel
        // 10. The upper bytes 0x13, 0x57 and 0x24 differ from the pattern's 0x5A, 0x6B and 0x7C,
        // so a store is seen to change them.
        const std::uint32_t value = 0x13572400u + c.channel;
        Set("SetLightInt", {Obj(light), Int(c.channel), Int(value)});
        EXPECT_EQ(host.Changed(light, before), Span(c.offset, 4));
        EXPECT_EQ(U32(light, c.offset), value);
        EXPECT_EQ(IntResult("GetLightInt", {Obj(light), Int(c.channel)}), value);
    }
}

TEST_F(Lights, ChannelsZeroAndOneAreDurationAndRadius) {
    std::uint8_t* light = PatternedLight();
    // The dedicated getters are first held to the known pattern. Comparing them with the channel
    // getter alone would also pass if both read the same wrong word.
    EXPECT_EQ(IntResult("GetLightDuration", {Obj(light)}), kPattern | kDuration);
    EXPECT_EQ(IntResult("GetLightRadius", {Obj(light)}), kPattern | kRadius);
    EXPECT_EQ(IntResult("GetLightInt", {Obj(light), Int(0)}), IntResult("GetLightDuration", {Obj(light)}));
    EXPECT_EQ(IntResult("GetLightInt", {Obj(light), Int(1)}), IntResult("GetLightRadius", {Obj(light)}));

    testhost::Snapshot before = host.Snap(light);
    Set("SetLightDuration", {Obj(light), Int(0x24681357)});
    EXPECT_EQ(host.Changed(light, before), Span(kDuration, 4));
    EXPECT_EQ(IntResult("GetLightInt", {Obj(light), Int(0)}), 0x24681357u);

    // The snapshot is renewed because the duration store has already changed four bytes, which
    // would otherwise be reported together with the radius.
    before = host.Snap(light);
    Set("SetLightRadius", {Obj(light), Int(0x11223344)});
    EXPECT_EQ(host.Changed(light, before), Span(kRadius, 4));
    EXPECT_EQ(IntResult("GetLightInt", {Obj(light), Int(1)}), 0x11223344u);
}

TEST_F(Lights, ChannelsOutsideTheTableReadMinusOneAndWriteNothing) {
    struct Case {
        const char* name;
        std::uint32_t channel;
    };
    // 11 is the first number past the table. 256 would become channel 0 if cut to a byte, 2^32 -
    // 11 is -11 when taken as signed and would slip under a signed upper limit, and 2^31 times 4
    // wraps to offset 0 in 32 bits.
    const Case cases[] = {
        {"11", 11}, {"12", 12}, {"-1", kMinusOne}, {"256", 256}, {"2^32 - 11", 0u - 11u}, {"2^31", 0x80000000u},
    };
    std::uint8_t* light = PatternedLight();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testhost::Snapshot before = host.Snap(light);
        // No patterned word equals 0xFFFFFFFF, so this answer cannot have been read from the
        // light.
        EXPECT_EQ(IntResult("GetLightInt", {Obj(light), Int(c.channel)}), kMinusOne);
        Set("SetLightInt", {Obj(light), Int(c.channel), Int(0x01020304)});
        EXPECT_EQ(host.Changed(light, before), kNothing);
    }
}

// A None argument and a weather passed where a light is expected both reach
// the functions as no light.
TEST_F(Lights, NoLightReadsNeutralAndWritesNothing) {
    // The weather gets the size of a light, so a wrong store at any light offset would land inside
    // the bytes that the snapshot compares.
    std::uint8_t* weather = host.NewForm(kWeather, kSize);
    for (bool none : {true, false}) {
        SCOPED_TRACE(none ? "None" : "a weather");
        auto arg = [&] { return none ? None() : Obj(weather); };
        const testhost::Snapshot before = host.Snap(weather);
        // The neutral answers differ: the dedicated getters give 0 for a missing light, while the
        // channel getter gives -1.
        EXPECT_EQ(IntResult("GetLightDuration", {arg()}), 0u);
        EXPECT_EQ(IntResult("GetLightRadius", {arg()}), 0u);
        for (const Channel& c : AllChannels())
            EXPECT_EQ(IntResult("GetLightInt", {arg(), Int(c.channel)}), kMinusOne) << "channel " << c.channel;
        // The value must not be 0 here: the dedicated setters refuse 0 even for a real light, so
        // nothing would be learned from the unchanged bytes.
        Set("SetLightDuration", {arg(), Int(7)});
        Set("SetLightRadius", {arg(), Int(7)});
        for (const Channel& c : AllChannels()) Set("SetLightInt", {arg(), Int(c.channel), Int(7)});
        EXPECT_EQ(host.Changed(weather, before), kNothing);
    }
}

TEST_F(Lights, DedicatedSettersRefuseZeroTheChannelSetterDoesNot) {
    struct Case {
        const char* name;
        const char* setter;
        std::vector<std::uint32_t> args;  // after the light
        std::vector<long> changed;
    };
    const Case cases[] = {
        {"SetLightDuration 0", "SetLightDuration", {0}, kNothing},
        {"SetLightRadius 0", "SetLightRadius", {0}, kNothing},
        {"SetLightInt channel 0, 0", "SetLightInt", {0, 0}, Span(kDuration, 4)},
        {"SetLightInt channel 1, 0", "SetLightInt", {1, 0}, Span(kRadius, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh pattern, since the channel cases leave a zeroed word behind and
        // a second zero store there would show no change.
        std::uint8_t* light = PatternedLight();
        std::vector<ScriptValue> args{Obj(light)};
        for (std::uint32_t a : c.args) args.push_back(Int(a));
        const testhost::Snapshot before = host.Snap(light);
        Set(c.setter, args);
        EXPECT_EQ(host.Changed(light, before), c.changed);
        // Of four consecutive offsets exactly one is a multiple of 4, so a stored word is read
        // once, at its start. This relies on kDuration and kRadius being multiples of 4. For a
        // refused store the list is empty and nothing is read.
        for (long at : c.changed)
            if ((at & 3) == 0) {
                EXPECT_EQ(U32(light, static_cast<std::uint32_t>(at)), 0u);
            }
    }
}

TEST_F(Lights, MinusOneRoundTrips) {
    struct Case {
        const char* name;
        const char* setter;
        const char* getter;
        bool channelled;
        std::uint32_t channel;
        std::uint32_t offset;
    };
    const Case cases[] = {
        {"duration", "SetLightDuration", "GetLightDuration", false, 0, kDuration},
        {"radius", "SetLightRadius", "GetLightRadius", false, 0, kRadius},
        {"channel 5", "SetLightInt", "GetLightInt", true, 5, kChannels[5]},
        {"channel 10", "SetLightInt", "GetLightInt", true, 10, kChannels[10]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t* light = PatternedLight();
        std::vector<ScriptValue> setArgs{Obj(light)}, getArgs{Obj(light)};
        // The channel has to go in before the value, because the setter takes light, channel,
        // value. The dedicated accessors take no channel, and their channel entry in the table is
        // unused.
        if (c.channelled) {
            setArgs.push_back(Int(c.channel));
            getArgs.push_back(Int(c.channel));
        }
        setArgs.push_back(Int(kMinusOne));
        const testhost::Snapshot before = host.Snap(light);
        Set(c.setter, setArgs);
        EXPECT_EQ(host.Changed(light, before), Span(c.offset, 4));
        // The raw word is checked because -1 is also what GetLightInt answers for a channel
        // outside the table; the getter alone could not tell a stored -1 from a refusal.
        EXPECT_EQ(U32(light, c.offset), 0xFFFFFFFFu);
        EXPECT_EQ(IntResult(c.getter, getArgs), kMinusOne);
    }
}
}  // namespace
