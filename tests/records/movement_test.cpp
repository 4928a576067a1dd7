// Movement types: any form is cast to the movement-type class at run time, and
// one float of the cast's table of float pairs is read or written.
#include "records.h"

namespace {
using namespace records;
using testhost::PutU32;
using testhost::U32;
using testhost::Word;

using testhost::movement_at::kTable;
constexpr std::uint32_t kMovementSize = testhost::movement_at::kSize;
constexpr std::uint32_t kFormSize = 0x60;

// Patterned floats: distinct bit patterns, no byte 0 or canary.
constexpr std::uint32_t kPattern = 0x41B2C300;

// Works with two blocks: the form that is passed as the script argument, and the separate movement
// block that the cast answers for it. Their contents differ, so a test can tell which one was
// used.
class Movement : public RecordTest {
protected:
    void SetUp() override {
        // An override replaces the base SetUp, so the base has to be called explicitly, before
        // host is used below.
        RecordTest::SetUp();
        form = host.NewForm(kForm, kFormSize, 0x0007E1A1);
        movement = host.MakeMovementType(form, kMovementSize);
        // The low byte of kPattern is clear, so offsets below 0x100 give each float its own bits,
        // and the expected value of an element is simply kPattern | offset.
        for (std::uint32_t at = kTable; at < kMovementSize; at += 4) PutU32(movement, at, kPattern | at);
        // The form's own bytes hold other values: reading them would show.
        for (std::uint32_t at = kTable; at < kFormSize; at += 4) PutU32(form, at, 0x3E000000u | at);
    }
    // Answers the float's bit pattern rather than a float, so comparisons are exact even for NaN
    // and -0.0.
    std::uint32_t Get(ScriptValue formArg, std::uint32_t row, std::uint32_t column) {
        return FloatBits("GetMovementType", {formArg, Int(row), Int(column)});
    }
    void Put(ScriptValue formArg, std::uint32_t row, std::uint32_t column, std::uint32_t bits) {
        Set("SetMovementType", {formArg, Int(row), Int(column), FloatOfBits(bits)});
    }
    std::uint8_t* form = nullptr;
    std::uint8_t* movement = nullptr;
};

TEST_F(Movement, CastsTheFormToTheMovementTypeClass) {
    std::uint8_t* light = host.NewForm(kLight, kFormSize);
    struct Case {
        const char* name;
        bool setter;
        std::uint8_t* form;
    };
    const Case cases[] = {
        {"get, movement type", false, form}, {"set, movement type", true, form},
        {"get, a light", false, light},      {"set, a light", true, light},
        {"get, None", false, nullptr},       {"set, None", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls recorded by earlier cases are dropped, so the count below belongs to this case
        // alone.
        host.ClearCalls();
        const ScriptValue arg = c.form ? Obj(c.form) : None();
        if (c.setter) {
            Put(arg, 0, 0, 0x40490FDB);
        } else {
            Get(arg, 0, 0);
        }
        const std::vector<testhost::Call> casts = host.CallsTo("HostDynamicCast");
        // Exactly one cast is expected in every case, None included, where its first argument is
        // the null pointer. The assertion stops the test before casts[0] could be read from an
        // empty list.
        ASSERT_EQ(casts.size(), 1u);
        // The order of the two type records matters: the form's record comes before the movement
        // type's.
        EXPECT_EQ(casts[0].args, (std::vector<std::uint64_t>{Word(c.form), 0, testhost::address::kFormTypeRecord,
                                                             testhost::address::kMovementTypeRecord, 0}));
    }
}

// Row r, column c is float 2r + c of the table in the cast's answer, for
// the eleven floats of the table; the form itself is never read or written.
TEST_F(Movement, ElementsLieInTheCastsTable) {
    struct Case {
        std::uint32_t row, column, offset;
    };
    // The byte offset is 4 * (2r + c). Row 5 column 0 is float 10, at 4 * 10 = 0x28, and is the
    // last element; row 5 column 1 is already outside.
    const Case cases[] = {
        {0, 0, kTable + 0x00}, {0, 1, kTable + 0x04}, {1, 0, kTable + 0x08}, {1, 1, kTable + 0x0C},
        {2, 0, kTable + 0x10}, {2, 1, kTable + 0x14}, {3, 0, kTable + 0x18}, {3, 1, kTable + 0x1C},
        {4, 0, kTable + 0x20}, {4, 1, kTable + 0x24}, {5, 0, kTable + 0x28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        const testhost::Snapshot formBefore = host.Snap(form);
        const testhost::Snapshot before = host.Snap(movement);
        // The read comes before the store, which replaces the pattern this line relies on.
        EXPECT_EQ(Get(Obj(form), c.row, c.column), kPattern | c.offset);

        // Puts the offset in the second byte, so each element gets its own value. With offset 0x40
        // the store would be 0xC2714011 over 0x41B2C340: all four bytes differ, as the Span check
        // below requires.
        const std::uint32_t bits = 0xC2710011u | (c.offset << 8);
        Put(Obj(form), c.row, c.column, bits);
        EXPECT_EQ(host.Changed(movement, before), Span(c.offset, 4));
        EXPECT_EQ(U32(movement, c.offset), bits);
        EXPECT_EQ(Get(Obj(form), c.row, c.column), bits);
        EXPECT_EQ(host.Changed(form, formBefore), kNothing);
    }
}

TEST_F(Movement, StoredFloatsReadBackBitForBit) {
    struct Case {
        const char* name;
        std::uint32_t bits;
    };
    // These are values that float arithmetic or comparison could hide: -0.0 equals 0.0, a NaN
    // equals nothing, and subnormals may be flushed to zero. Row 2 column 1 is float 5, hence
    // offset 0x14.
    const Case cases[] = {
        {"1.5", 0x3FC00000},         {"-0.0", 0x80000000},       {"smallest subnormal", 0x00000001},
        {"largest subnormal", 0x007FFFFF}, {"-infinity", 0xFF800000}, {"quiet NaN with payload", 0x7FC12345},
        {"largest finite", 0x7F7FFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(Obj(form), 2, 1, c.bits);
        EXPECT_EQ(U32(movement, kTable + 0x14), c.bits);
        EXPECT_EQ(Get(Obj(form), 2, 1), c.bits);
    }
}

TEST_F(Movement, ElementsOutsideTheTableReadZeroAndWriteNothing) {
    struct Case {
        const char* name;
        std::uint32_t row, column;
    };
    // A check of 2r + c alone would not do: row 0 column 2 gives 2, which is row 1 column 0. Row
    // and column each need their own limit, applied before the arithmetic can wrap. Column 2^31 +
    // 1 passes for float 1 once its index times 4 wraps to byte offset 4.
    const Case cases[] = {
        {"row 5 column 1, the 12th float", 5, 1},
        {"row 6 column 0", 6, 0},
        {"column 2", 0, 2},
        {"column -1", 0, kMinusOne},
        {"row -1", kMinusOne, 0},
        {"row 2^31: 2r wraps to 0 in 32 bits", 0x80000000u, 0},
        {"row 2^31 + 2: 2r wraps to 4 in 32 bits", 0x80000002u, 1},
        {"column 2^31 + 1", 0, 0x80000001u},
        {"row 1 column 2^32 - 2: 2r + c wraps to 0", 1, 0xFFFFFFFEu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testhost::Snapshot formBefore = host.Snap(form);
        const testhost::Snapshot before = host.Snap(movement);
        // Neither block holds a zero word from kTable on, so a 0 here was not read from the table
        // or from the same place in the form.
        EXPECT_EQ(Get(Obj(form), c.row, c.column), 0u);
        Put(Obj(form), c.row, c.column, 0x4B5A6978);
        EXPECT_EQ(host.Changed(movement, before), kNothing);
        EXPECT_EQ(host.Changed(form, formBefore), kNothing);
    }
}

// A form without a movement type, and None: the cast answers nothing.
TEST_F(Movement, NoMovementTypeReadsZeroAndWritesNothing) {
    std::uint8_t* light = host.NewForm(kLight, kFormSize);
    // Fills the light with nonzero floats where a table would lie, so reading the form itself
    // instead of the cast's answer would not give 0.
    for (std::uint32_t at = kTable; at < kFormSize; at += 4) PutU32(light, at, 0x3F000000u | at);
    for (bool none : {true, false}) {
        SCOPED_TRACE(none ? "None" : "a light");
        auto arg = [&] { return none ? None() : Obj(light); };
        const testhost::Snapshot before = host.Snap(light);
        // The movement block is watched too, although it is not passed: a store that reached it
        // without a successful cast would show.
        const testhost::Snapshot movementBefore = host.Snap(movement);
        EXPECT_EQ(Get(arg(), 0, 0), 0u);
        EXPECT_EQ(Get(arg(), 1, 1), 0u);
        Put(arg(), 0, 0, 0x4B5A6978);
        Put(arg(), 1, 1, 0x4B5A6978);
        EXPECT_EQ(host.Changed(light, before), kNothing);
        EXPECT_EQ(host.Changed(movement, movementBefore), kNothing);
    }
}
}  // namespace
