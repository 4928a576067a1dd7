// Leveled-item lists: the 16-bit count of one entry, by position.
#include "records.h"

namespace {
using namespace records;
using testhost::PutPtr;

using namespace testhost::leveled_at;
constexpr std::uint32_t kListSize = kSize;
constexpr std::uint16_t kPatternCount = 0x1234;  // no byte 0, 0xFF or canary

// The item count of entry n.
std::uint16_t ItemCount(const std::uint8_t* entries, std::uint32_t n) { return testhost::U16(entries, n * kEntrySize + kEntryItemCount); }

class Leveled : public RecordTest {
protected:
    // A list of `count` entries (the entry array has room for one more, so a
    // store past the end shows); every entry's count is kPatternCount. The bytes
    // around the entry count keep the canary.
    std::uint8_t* List(std::uint32_t count) {
        list = host.NewForm(kLeveledItem, kListSize, 0x00052B2B);
        entries = host.NewBlock((count + 1) * kEntrySize);
        for (std::uint32_t i = 0; i <= count; ++i) {
            entries[i * kEntrySize + kEntryItemCount] = kPatternCount & 0xFF;
            entries[i * kEntrySize + kEntryItemCount + 1] = kPatternCount >> 8;
        }
        PutPtr(list, kEntries, entries);
        list[kEntryCount] = static_cast<std::uint8_t>(count);
        return list;
    }
    std::uint8_t* list = nullptr;
    std::uint8_t* entries = nullptr;
};

TEST_F(Leveled, PositionsBelowTheEntryCountOnly) {
    struct Case {
        const char* name;
        std::uint32_t entries;
        std::uint32_t n;
        bool changes;
    };
    const Case cases[] = {
        {"first of 3", 3, 0, true},
        {"last of 3", 3, 2, true},
        {"n = count", 3, 3, false},
        {"n = 256 (0 in a byte)", 3, 256, false},
        {"n = -1", 3, kMinusOne, false},
        {"empty list, n = 0", 0, 0, false},
        {"empty list, n = 1", 0, 1, false},
        {"empty list, n = -1", 0, kMinusOne, false},
        // The entry count is an unsigned byte: 200 is not -56.
        {"last of 200", 200, 199, true},
        {"n = 200 of 200", 200, 200, false},
        {"n = 2^32 - 56 of 200", 200, 0u - 56u, false},
        {"last of 255", 255, 254, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List(c.entries);
        const testhost::Snapshot listBefore = host.Snap(list);
        const testhost::Snapshot before = host.Snap(entries);
        Set("SetNthLevelItemCount", {Obj(list), Int(c.n), Int(7)});
        EXPECT_EQ(host.Changed(list, listBefore), kNothing);
        if (c.changes) {
            EXPECT_EQ(host.Changed(entries, before), Span(c.n * kEntrySize + kEntryItemCount, 2));
            EXPECT_EQ(ItemCount(entries, c.n), 7u);
        } else {
            EXPECT_EQ(host.Changed(entries, before), kNothing);
        }
    }
}

TEST_F(Leveled, CountsAboveTheFieldAreClampedTo65535) {
    struct Case {
        const char* name;
        std::uint32_t count;
        std::uint16_t stored;
    };
    const Case cases[] = {
        {"0", 0, 0},
        {"1", 1, 1},
        {"65535", 65535, 65535},
        {"65536", 65536, 65535},
        {"2^16 + 5, clamped not cut", 0x10005, 65535},
        {"2^31", 0x80000000u, 65535},
        {"-1", kMinusOne, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List(3);
        const testhost::Snapshot before = host.Snap(entries);
        Set("SetNthLevelItemCount", {Obj(list), Int(1), Int(c.count)});
        EXPECT_EQ(host.Changed(entries, before), Span(kEntrySize + kEntryItemCount, 2));
        EXPECT_EQ(ItemCount(entries, 1), c.stored);
    }
}

// A Float argument for n is truncated toward zero like any Int argument.
TEST_F(Leveled, AFloatPositionIsTruncated) {
    List(3);
    const testhost::Snapshot before = host.Snap(entries);
    Set("SetNthLevelItemCount", {Obj(list), Float(1.9f), Int(9)});
    EXPECT_EQ(host.Changed(entries, before), Span(kEntrySize + kEntryItemCount, 2));
    EXPECT_EQ(ItemCount(entries, 1), 9u);
}

// None, and a light passed where a list is expected, reach it as no list.
TEST_F(Leveled, NoListWritesNothing) {
    List(3);
    std::uint8_t* light = host.NewForm(kLight, kListSize);
    PutPtr(light, kEntries, entries);
    light[kEntryCount] = 3;
    const testhost::Snapshot before = host.Snap(entries);
    Set("SetNthLevelItemCount", {None(), Int(0), Int(7)});
    Set("SetNthLevelItemCount", {Obj(light), Int(0), Int(7)});
    EXPECT_EQ(host.Changed(entries, before), kNothing);
}
}  // namespace
