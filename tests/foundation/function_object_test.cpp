// The native function objects as the host sees them: their 52 bytes after
// construction, each of their 23 slots called by index, and their
// destruction. Their build order and which objects share a class are
// checked with the registration (tests/table/registration_test.cpp).

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/signatures.h"
#include "testhost/fixture.h"

namespace {

using foundation::Signature;
using foundation::Signatures;
using foundation::TypeWord;
using testhost::CallSlot;
using testhost::Ptr;
using testhost::U16;
using testhost::U32;
using testhost::U8;
using testhost::Word;
using namespace testhost::function_at;

// Checks native function objects at the level of raw memory and slot numbers, as a host that knows
// only their layout would use them. SetUp registers the plugin on a heap filled with garbage and
// keeps the added objects in registration order, so object i is always compared with row i of
// Signatures. The tests then read fields by offset, call slots by index and compare the host's
// call record. The two destruction tests first take the objects from the host and end their lives
// themselves.
constexpr std::uint32_t kObjectSize = testhost::function_at::kSize;
// What the simulated host's init leaves in its own fields.
constexpr std::uint32_t kHostWord04Value = 0x54534F48;  // "HOST"
constexpr std::uint16_t kHostHalf1CValue = 0xB1B1;
constexpr std::uint16_t kHostHalf22Value = 0xC2C2;
constexpr std::uint32_t kHostWord24Value = 0x24242424;
constexpr std::uint32_t kParamHostWord = 0x9A900000;  // parameter i's first word: this + i
// A slot that answers a byte or a flag sets only the low byte of the return register, so the rest
// must be dropped before comparing.
std::uint8_t Byte(std::uint64_t slotAnswer) { return static_cast<std::uint8_t>(slotAnswer); }
// CallSlot hands back 64 bits; a pointer or 32-bit answer is in the lower half.
std::uint32_t Low(std::uint64_t slotAnswer) { return static_cast<std::uint32_t>(slotAnswer); }
// A string reference holds the address of its text as its first word, which is null when it has no
// text.
const char* RefText(const void* ref) { return static_cast<const char*>(Ptr(ref, 0)); }
// Copies the whole object, so a comparison before and after a call finds a change in any field,
// not just the one expected.
std::array<std::uint8_t, kObjectSize> Bytes(const void* object) {
    std::array<std::uint8_t, kObjectSize> b;
    std::memcpy(b.data(), object, kObjectSize);
    return b;
}

class FunctionObjects : public testhost::PluginTest {
protected:
    // Registers with blocks that start as garbage, so a field the plugin must
    // set cannot pass by being zero already.
    void SetUp() override {
        // The set-up of LoadedPluginTest is called by name so that registration happens here,
        // after the heap fill has been chosen.
        LoadedPluginTest::SetUp();
        // A fatal failure inside the called set-up leaves only that function, so it has to be
        // tested for before going on.
        if (HasFatalFailure()) return;
        host.Faults().heapFill = 0xAB;
        ASSERT_TRUE(loader.Register(host.Registry()));
        // Only the blocks taken during registration need the garbage; later ones get the zero
        // fill.
        host.Faults().heapFill = 0;
        functions = host.AddedFunctions();
        // The tests use one index for both lists, so their lengths must agree before any test body
        // runs.
        ASSERT_EQ(functions.size(), Signatures().size());
    }

    std::vector<IFunction*> functions;
};

TEST_F(FunctionObjects, FieldsAfterConstruction) {
    for (std::size_t i = 0; i < functions.size(); ++i) {
        const Signature& s = Signatures()[i];
        SCOPED_TRACE(s.name);
        const void* o = functions[i];
        // A null text ends the test here, before the comparisons of the remaining fields.
        ASSERT_NE(RefText(static_cast<const std::uint8_t*>(o) + kName), nullptr);
        EXPECT_STREQ(RefText(static_cast<const std::uint8_t*>(o) + kName), s.name);
        EXPECT_STREQ(RefText(static_cast<const std::uint8_t*>(o) + kClassName), "VelkoToolsPluginScript");
        EXPECT_EQ(U32(o, kAuxName), 0u) << "auxiliary name";
        EXPECT_EQ(U32(o, kAuxName2), 0u) << "second auxiliary name";
        EXPECT_EQ(U32(o, kResultType), TypeWord(s.result)) << "result type";
        EXPECT_EQ(U16(o, kParamCount), s.params.size());
        EXPECT_EQ(U8(o, kIsGlobal), 1u) << "global flag";
        EXPECT_NE(U32(o, kCallback), 0u) << "callback";
        EXPECT_EQ(U8(o, kPassesContext), 0u) << "passesContext";
        // The host's own fields are left as its init wrote them.
        EXPECT_EQ(U32(o, kHostWord04), kHostWord04Value);
        EXPECT_EQ(U16(o, kHostHalf1C), kHostHalf1CValue);
        EXPECT_EQ(U16(o, kHostHalf22), kHostHalf22Value);
        EXPECT_EQ(U32(o, kReservedWord), kHostWord24Value);
        const void* params = Ptr(o, kParams);
        ASSERT_NE(params, nullptr);
        for (std::size_t p = 0; p < s.params.size(); ++p) {
            SCOPED_TRACE(p);
            // Parameter entries lie side by side, each with the host's own word first and the type
            // word at kParamType. The plugin has to fill in the second and leave the first alone.
            const auto at = static_cast<std::uint32_t>(kParamEntrySize * p);
            EXPECT_EQ(U32(params, at), kParamHostWord + p);
            EXPECT_EQ(U32(params, at + kParamType), TypeWord(s.params[p])) << s.params[p];
        }
    }
}

TEST_F(FunctionObjects, SlotsAnswerFromTheObjectAlone) {
    for (std::size_t i = 0; i < functions.size(); ++i) {
        const Signature& s = Signatures()[i];
        SCOPED_TRACE(s.name);
        IFunction* f = functions[i];
        const std::uint32_t o = Word(f);
        host.ClearCalls();

        // The name slots answer the address of the string reference inside the object, not the
        // text, so the expected value is the object's address plus the field's offset.
        EXPECT_EQ(Low(CallSlot(f, 1)), o + kName) << "FunctionName";
        EXPECT_EQ(Low(CallSlot(f, 2)), o + kClassName) << "OwnerClassName";
        EXPECT_EQ(Low(CallSlot(f, 3)), o + kAuxName) << "AuxName";
        EXPECT_EQ(Low(CallSlot(f, 13)), o + kAuxName2) << "AuxName2";
        // Slot 4 writes its answer through the pointer it is given and returns that same pointer.
        // The starting value is no valid type word here, so a slot that writes nothing is noticed.
        std::uint32_t resultType = 0xDEADBEEF;
        EXPECT_EQ(Low(CallSlot(f, 4, {Word(&resultType)})), Word(&resultType)) << "ResultType";
        EXPECT_EQ(resultType, TypeWord(s.result));
        EXPECT_EQ(Low(CallSlot(f, 5)), s.params.size()) << "ParamCount";
        EXPECT_EQ(Low(CallSlot(f, 7)), s.params.size()) << "ParamCountAlt";
        EXPECT_EQ(Byte(CallSlot(f, 8)), 1u) << "IsNativeCode";
        EXPECT_EQ(Byte(CallSlot(f, 9)), 1u) << "IsGlobal";
        EXPECT_EQ(Byte(CallSlot(f, 10)), 0u) << "ReservedFlag";
        EXPECT_EQ(Low(CallSlot(f, 11)), 0u) << "ReservedValue";
        EXPECT_EQ(Byte(CallSlot(f, 21)), 1u) << "CallbackPresent";

        // Each object gets a different word, 0x5A000004 for the fifth, so a slot that answers a
        // constant or reads another object fails. The host's value is put back before the snapshot
        // below is taken.
        const std::uint32_t hostWord = 0x5A000000u + static_cast<std::uint32_t>(i);
        testhost::PutU32(f, kReservedWord, hostWord);
        EXPECT_EQ(Low(CallSlot(f, 12)), hostWord) << "ReservedWord";
        testhost::PutU32(f, kReservedWord, kHostWord24Value);

        const auto before = Bytes(f);
        CallSlot(f, 14, {0xFFFFFFFF});
        EXPECT_EQ(Bytes(f), before) << "ReservedSink changed the object";
        for (std::uint32_t first : {0u, 1u, 0xFFFFFFFFu, o}) {
            // Starts with all bits set, so the zero expected afterwards must have been written by
            // the slot.
            std::uint32_t word = 0xFFFFFFFF;
            EXPECT_EQ(Byte(CallSlot(f, 17, {first, Word(&word)})), 0u) << "ReservedLookup(" << first << ")";
            EXPECT_EQ(word, 0u) << "ReservedLookup(" << first << ")";
        }
        EXPECT_EQ(Bytes(f), before);

        // SetFlagByte takes the low byte of its argument and changes nothing else.
        const std::uint8_t original = U8(f, kFlagByte);
        // The last value tells a cut to the low byte from a conversion to a flag: 0x100 must give
        // 0, where a flag would give 1. 0x1234565A must give 0x5A.
        for (std::uint32_t value : {1u, 0x1234565Au, 0x100u}) {
            CallSlot(f, 20, {value});
            EXPECT_EQ(Byte(CallSlot(f, 19)), static_cast<std::uint8_t>(value)) << "FlagByte after " << value;
            auto want = before;
            want[kFlagByte] = static_cast<std::uint8_t>(value);
            EXPECT_EQ(Bytes(f), want) << "SetFlagByte(" << value << ")";
        }
        // Puts the first value back so that the whole object can be compared with the snapshot
        // once more.
        CallSlot(f, 20, {original});
        EXPECT_EQ(Bytes(f), before);
        // Covers every slot call since the record was cleared at the top of the loop.
        EXPECT_TRUE(host.Calls().empty()) << "a slot that answers from the object called the host";
    }
}

TEST_F(FunctionObjects, ForwardingSlotsPassTheObjectAndValuesToTheHost) {
    // The values have high bits set, all bits set, mixed digits and none, so sign extension,
    // truncation or a dropped zero shows in the record.
    constexpr std::uint32_t a = 0x80000001, b = 0xFFFFFFFF, c = 0x12345678, d = 0x00000000;
    for (std::size_t i = 0; i < functions.size(); ++i) {
        SCOPED_TRACE(Signatures()[i].name);
        IFunction* f = functions[i];
        const std::uint32_t o = Word(f);
        // What the simulated routines answer for these values: each mixes
        // every value it is given into its answer, so a lost or swapped value
        // shows there as well as in the call record.
        struct Case {
            unsigned slot;
            std::vector<std::uint32_t> values;
            const char* routine;
            std::uint32_t hostAnswer;
        };
        // Slot 18 is given c before a, so its row also fails if the two values are put into a
        // fixed order.
        const Case cases[] = {
            {6, {a, b, c}, "HostNativeEntryA", 0x8987FF01},
            {15, {a, b, c, d}, "HostNativeEntryB", 0x8A987FC1},
            {16, {}, "HostNativeEntryC", 0xC0DEC0DE},
            {18, {c, a}, "HostNativeEntryD", 0xC2345778},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.routine);
            host.ClearCalls();
            std::uint64_t answer = 0;
            // The number of values is part of each call, so every size in the table needs its own
            // case. A row of another size would make no call and fail the count of one below.
            switch (k.values.size()) {
                case 0: answer = CallSlot(f, k.slot); break;
                case 2: answer = CallSlot(f, k.slot, {k.values[0], k.values[1]}); break;
                case 3: answer = CallSlot(f, k.slot, {k.values[0], k.values[1], k.values[2]}); break;
                case 4: answer = CallSlot(f, k.slot, {k.values[0], k.values[1], k.values[2], k.values[3]}); break;
            }
            EXPECT_EQ(Low(answer), k.hostAnswer);
            const auto calls = host.Calls();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].routine, k.routine);
            // The object itself comes first in the host's record, followed by the values in the
            // order they were passed.
            std::vector<std::uint64_t> want{o};
            want.insert(want.end(), k.values.begin(), k.values.end());
            EXPECT_EQ(calls[0].args, want);
        }
    }
}

TEST_F(FunctionObjects, DestroyWithoutBitZeroKeepsTheBlock) {
    // Taking the objects makes this test their owner, so the host does not destroy them a second
    // time afterwards.
    const std::vector<IFunction*> taken = host.TakeAddedFunctions();
    for (std::size_t i = 0; i < taken.size(); ++i) {
        SCOPED_TRACE(Signatures()[i].name);
        IFunction* f = taken[i];
        // Odd rows set every bit except bit 0, which shows that no other bit makes the slot free
        // the block.
        const std::uint32_t flags = i % 2 ? 0xFFFFFFFE : 0;
        host.ClearCalls();
        // The slot returns the object's address even though the object has been torn down.
        EXPECT_EQ(Low(CallSlot(f, 0, {flags})), Word(f));
        const auto calls = host.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].routine, "HostNativeFunctionRelease");
        EXPECT_EQ(calls[0].args, std::vector<std::uint64_t>{Word(f)});
        EXPECT_TRUE(host.IsLiveBlock(f)) << "flags " << flags << " freed the block";
        // The release ended the object but left its memory, which has to be returned here.
        host.Free(f);
    }
}

TEST_F(FunctionObjects, DestroyWithBitZeroFreesTheBlock) {
    const std::vector<IFunction*> taken = host.TakeAddedFunctions();
    for (std::size_t i = 0; i < taken.size(); ++i) {
        SCOPED_TRACE(Signatures()[i].name);
        IFunction* f = taken[i];
        // Alternates between bit 0 alone and bit 0 with bit 1, so an exact comparison with 1 would
        // fail on odd rows.
        const std::uint32_t flags = i % 2 ? 3 : 1;
        const std::size_t blocksBefore = host.LiveBlocks();
        host.ClearCalls();
        // The block is gone by now; its address is compared as a number and nothing is read
        // through it.
        EXPECT_EQ(Low(CallSlot(f, 0, {flags})), Word(f));
        const auto calls = host.Calls();
        // The order matters: the host's release works on the object and so must come before its
        // block is freed.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].routine, "HostNativeFunctionRelease");
        EXPECT_EQ(calls[0].args, std::vector<std::uint64_t>{Word(f)});
        EXPECT_EQ(calls[1].routine, "HostHeapFree");
        EXPECT_EQ(calls[1].args, (std::vector<std::uint64_t>{Word(f), 0}));
        EXPECT_FALSE(host.IsLiveBlock(f));
        // Asks for fewer blocks rather than exactly one fewer, which leaves room for others freed
        // along with the object.
        EXPECT_LT(host.LiveBlocks(), blocksBefore);
    }
}

}  // namespace
