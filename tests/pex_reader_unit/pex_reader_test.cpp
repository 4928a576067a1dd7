// The compiled-script reader against files laid out byte by byte here: one
// file holding every kind of record, read back field by field; the same file
// with one field spoiled at a time, each refused at the spoiled field's
// offset; every cut and every flipped byte refused or read, never a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "pex_reader.h"

namespace {

using pexfile::Opcode;
using pexfile::ValueKind;

// Lays out a file: the header and string table are put in front at the end,
// so the marks taken while writing the rest are shifted by their length.
class Layout {
public:
    // Appends one byte and returns the layout itself, so a record reads as one chain whose call
    // order is its byte order. The wider writers below all end here.
    Layout& U8(std::uint8_t v) { body_.push_back(v); return *this; }
    // High byte first: U16(0x1234) appends 12 34. U32 and U64 split their value the same way, so
    // every number in the body is big-endian.
    Layout& U16(std::uint16_t v) { return U8(std::uint8_t(v >> 8)).U8(std::uint8_t(v)); }
    Layout& U32(std::uint32_t v) { return U16(std::uint16_t(v >> 16)).U16(std::uint16_t(v)); }
    Layout& U64(std::uint64_t v) { return U32(std::uint32_t(v >> 32)).U32(std::uint32_t(v)); }
    // Strings are never written in place, only as a 16-bit index into the table that Finish puts
    // in front. A string not seen before joins the table at this moment.
    Layout& Ref(const std::string& text) { return U16(Index(text)); }
    // Remembers where the next byte will go, counted from the start of the body. Reusing a name
    // would overwrite the earlier mark, so each is used once.
    Layout& Mark(const std::string& name) { marks_[name] = body_.size(); return *this; }

    // Values as operands and initial values hold them.
    Layout& None() { return U8(0); }
    // The kind byte comes first, then the payload: an identifier or a string takes 3 bytes, an Int
    // or a Float 5, a Bool 2 and None just 1. The steps in the tests below rely on these sizes.
    Layout& Ident(const std::string& name) { return U8(1).Ref(name); }
    Layout& Text(const std::string& text) { return U8(2).Ref(text); }
    Layout& Int(std::int32_t v) { return U8(3).U32(std::uint32_t(v)); }
    // The bits are copied rather than converted, so 0.5f goes out as its 32-bit pattern and not as
    // the integer 0.
    Layout& Float(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return U8(4).U32(bits);
    }
    Layout& Bool(bool v) { return U8(5).U8(v ? 1 : 0); }

    std::size_t Here() const { return body_.size(); }
    // Overwrites four bytes already written, high byte first like U32, for a size known only after
    // what it measures. It takes a body offset from Here, not a file offset from At, and never
    // grows the body.
    void Patch32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) body_[at + i] = std::uint8_t(v >> (8 * (3 - i)));
    }

    // Finds the text by exact, case-sensitive match or appends it, so equal strings share one
    // index. After Finish a new text would get an index that the finished bytes do not have.
    std::uint16_t Index(const std::string& text) {
        for (std::size_t i = 0; i < strings_.size(); ++i)
            if (strings_[i] == text) return std::uint16_t(i);
        strings_.push_back(text);
        return std::uint16_t(strings_.size() - 1);
    }

    std::vector<std::uint8_t> Finish() {
        // Sixteen fixed bytes: the magic number, version 3 and 2, game id 1 in two bytes, and the
        // compilation time 0x5E000001 in eight. The spoiled cases address these by plain file
        // offset, such as 5 for the minor version.
        std::vector<std::uint8_t> head{0xFA, 0x57, 0xC0, 0xDE, 3, 2, 0, 1, 0, 0, 0, 0, 0x5E, 0, 0, 1};
        // A string in the file is a 16-bit length and then its characters, with no terminator.
        auto text = [&](const std::string& s) {
            head.push_back(std::uint8_t(s.size() >> 8));
            head.push_back(std::uint8_t(s.size()));
            head.insert(head.end(), s.begin(), s.end());
        };
        text("Sample.psc");
        text("someone");
        text("somewhere");
        // The table's count and strings go out only now, since writing the body is what filled the
        // table.
        head.push_back(std::uint8_t(strings_.size() >> 8));
        head.push_back(std::uint8_t(strings_.size()));
        for (const std::string& s : strings_) text(s);
        // Taken after the string table and before the body, this is the distance by which every
        // mark must be shifted.
        prefix_ = head.size();
        head.insert(head.end(), body_.begin(), body_.end());
        return head;
    }
    // Gives a file offset, right only once Finish has set the prefix. A mark name that was never
    // set throws std::out_of_range instead of pointing at a wrong byte.
    std::size_t At(const std::string& mark) const { return prefix_ + marks_.at(mark); }

private:
    std::vector<std::uint8_t> body_;
    std::vector<std::string> strings_;
    std::map<std::string, std::size_t> marks_;
    std::size_t prefix_ = 0;
};

// Script Sample extends Quest, with an auto property, a full one, a loop
// that calls a method, a native global, and a state whose Count calls the
// parent's and a global.
struct Sample {
    // Kept beside the bytes because the tests need its marks to find fields in them.
    Layout l;
    std::vector<std::uint8_t> bytes;

    Sample() {
        // Entering the names first fixes their indexes whatever the order of the records, with the
        // empty string at 0. These are 31 strings; the initial value "x" written later makes 32,
        // the table size that the string index case expects in its error.
        for (const char* s : {"", "Sample", "Quest", "Busy", "Count", "Native", "Full", "Int", "String", "Float",
                              "Bool", "::Hits_var", "label", "ratio", "flag", "Hits", "None", "aiN", "i", "::temp0",
                              "value", "self", "::NoneVar", "Bump", "Utility", "Wait", "s", "A sample", "hidden",
                              "conditional", "Nothing"})
            l.Index(s);
        // Debug information is present, with its own modification time, followed by the number of
        // function records.
        l.U8(1).U64(0x5E000000).U16(4);
        // A debug record names its object, state and function, then gives a type and a number of
        // lines. The 7 here must equal the instruction count of Count, or the reader refuses the
        // record.
        l.Mark("debug Count").Ref("Sample").Ref("").Mark("debug Count name").Ref("Count").Mark("debug Count type").U8(0).U16(7);
        for (std::uint16_t line : {10, 11, 11, 12, 13, 13, 14}) l.U16(line);
        l.Ref("Sample").Ref("").Ref("Full").U8(1).U16(1).U16(20);
        l.Ref("Sample").Ref("").Ref("Native").U8(0).U16(0);
        l.Ref("Sample").Ref("").Ref("Nothing").U8(0).U16(2).U16(1).U16(2);  // of no function: ignored

        // Each user flag is a name and a bit number. Bit 0 is hidden and bit 1 conditional, so the
        // object's flags of 1 below mean hidden and the variable's 2 means conditional.
        l.U16(2).Ref("hidden").U8(0).Ref("conditional").Mark("flag bit").U8(1);

        l.U16(1).Ref("Sample");
        l.Mark("object size");
        const std::size_t sizeAt = l.Here();
        // A placeholder, since the object's length is not known until its last state is written;
        // Patch32 fills it in at the end.
        l.U32(0);
        const std::size_t bodyAt = l.Here();
        l.Ref("Quest").Ref("A sample").U32(1).Mark("auto state").Ref("Busy");

        l.U16(4);
        // A variable is its name, type, user flags and initial value. The four cover an Int, a
        // String, a None and a Bool.
        l.Ref("::Hits_var").Ref("Int").U32(0).Int(3);
        l.Ref("label").Ref("String").U32(0).Mark("label initial").Text("x");
        l.Ref("ratio").Ref("Float").U32(0).None();
        l.Ref("flag").Ref("Bool").U32(2).Mark("flag initial").Bool(true);

        l.U16(2);
        // The byte after the user flags decides what follows: with 7 the name of the variable
        // behind the property, with 3 a getter and a setter written out as functions.
        l.Ref("Hits").Ref("Int").Ref("").U32(1).U8(7).Mark("autovar").Ref("::Hits_var");
        l.Ref("Full").Ref("String").Ref("").U32(0).U8(3);
        // Property functions carry no name, so they start at the return type. After the two flag
        // fields come the counts of parameters, locals and instructions, each followed by its
        // items.
        l.Ref("String").Ref("").U32(0).U8(0).U16(0).U16(0).U16(1).U8(0x1A).Ident("label");  // Get: return label
        l.Ref("None").Ref("").U32(0).U8(0).U16(1).Ref("value").Ref("String").U16(0).U16(1);  // Set: label = value
        l.U8(0x0D).Ident("label").Ident("value");

        l.U16(2);
        // The state with the empty name holds the functions that belong to no named state; lookups
        // reach them with "".
        l.Ref("").U16(2);
        l.Ref("Count").Ref("Int").Ref("").U32(0).Mark("Count flags").U8(0);
        l.U16(1).Ref("aiN").Ref("Int");
        l.U16(2).Ref("i").Ref("Int").Ref("::temp0").Ref("Bool");
        l.Mark("Count instructions").U16(7);
        // Each instruction is an opcode byte and its operands as tagged values. The trailing
        // numbers are instruction indexes, which jumps count in, not bytes.
        l.Mark("assign").U8(0x0D).Ident("i").Int(0);                     // 0
        l.U8(0x10).Ident("::temp0").Ident("i").Ident("aiN");            // 1
        // A jump is relative to its own index: 2 + 4 lands on the return at 6, and the one at 5
        // goes back by 4 to the comparison at 1.
        l.U8(0x16).Ident("::temp0").Int(4);                             // 2 -> 6
        l.U8(0x01).Ident("i").Ident("i").Int(1);                        // 3
        // A call has fixed operands first, then an Int value giving the number of arguments, then
        // the arguments themselves. The mark is set after the three fixed operands so that a case
        // can spoil the count alone.
        l.U8(0x17).Ident("Bump").Ident("self").Ident("::NoneVar");      // 4
        l.Mark("argument count").Int(2).Ident("i").Text("s");
        l.Mark("jmp").U8(0x14).Int(-4);                                 // 5 -> 1
        l.Mark("return").U8(0x1A).Ident("i");                           // 6
        // Flags 3 make it native and global. The three zeros are its parameters, locals and
        // instructions; a native function with any instruction is refused.
        l.Mark("Native name").Ref("Native").Ref("Float").Ref("").U32(0).Mark("Native flags").U8(3).U16(0).U16(0).U16(0);
        l.Ref("Busy").U16(1);
        // Same name as the function of the empty state but without a debug record of its own,
        // which lets the test see that line numbers are matched by state too.
        l.Ref("Count").Ref("Int").Ref("").U32(0).U8(0).U16(1).Ref("aiN").Ref("Int").U16(1).Ref("i").Ref("Int").U16(3);
        // The parent call has two fixed operands before its argument count, where the method call
        // and the global call have three.
        l.U8(0x18).Ident("Count").Ident("i").Int(1).Int(5);
        l.U8(0x19).Ident("Utility").Ident("Wait").Ident("::NoneVar").Int(1).Float(0.5f);
        l.U8(0x1A).Ident("i");
        // The stored size includes its own four bytes, hence the 4 added to the length of what
        // follows it.
        l.Patch32(sizeAt, std::uint32_t(l.Here() - bodyAt + 4));
        bytes = l.Finish();
    }
};

TEST(PexReader, ReadsEveryKindOfRecord) {
    Sample s;
    const pexfile::File f = pexfile::Read(s.bytes);
    EXPECT_EQ(f.major, 3);
    EXPECT_EQ(f.minor, 2);
    EXPECT_EQ(f.gameId, 1);
    EXPECT_EQ(f.compilationTime, 0x5E000001u);
    EXPECT_EQ(f.sourceName, "Sample.psc");
    EXPECT_EQ(f.machine, "somewhere");
    ASSERT_TRUE(f.hasDebugInfo);
    EXPECT_EQ(f.modificationTime, 0x5E000000u);
    ASSERT_EQ(f.debugFunctions.size(), 4u);
    // The second record, of type 1. All four are kept in this list, even the one that matches no
    // function.
    EXPECT_EQ(f.debugFunctions[1].type, pexfile::kDebugGetter);
    ASSERT_EQ(f.userFlags.size(), 2u);
    EXPECT_EQ(f.userFlags[1].name, "conditional");
    EXPECT_EQ(f.userFlags[1].bit, 1);

    ASSERT_EQ(f.objects.size(), 1u);
    const pexfile::Object& o = f.objects[0];
    EXPECT_EQ(o.name, "Sample");
    EXPECT_EQ(o.parent, "Quest");
    EXPECT_EQ(o.doc, "A sample");
    EXPECT_EQ(o.userFlags, 1u);
    EXPECT_EQ(o.autoState, "Busy");

    ASSERT_EQ(o.variables.size(), 4u);
    EXPECT_EQ(o.variables[0].initial.kind, ValueKind::Int);
    EXPECT_EQ(o.variables[0].initial.integer, 3);
    EXPECT_EQ(o.variables[1].initial.kind, ValueKind::String);
    EXPECT_EQ(o.variables[1].initial.text, "x");
    EXPECT_EQ(o.variables[2].initial.kind, ValueKind::None);
    EXPECT_TRUE(o.variables[3].initial.boolean);
    EXPECT_EQ(o.variables[3].userFlags, 2u);

    ASSERT_EQ(o.properties.size(), 2u);
    EXPECT_EQ(o.properties[0].autoVar, "::Hits_var");
    EXPECT_FALSE(o.properties[0].getter);
    // The file spells it Full, so this lookup and the one for "count" below also show that names
    // are matched without regard to case.
    const pexfile::Property* full = o.FindProperty("FULL");
    ASSERT_TRUE(full);
    ASSERT_TRUE(full->getter && full->setter);
    EXPECT_EQ(full->getter->returnType, "String");
    EXPECT_EQ(full->getter->Line(0), 20);
    ASSERT_EQ(full->setter->params.size(), 1u);
    EXPECT_EQ(full->setter->params[0].name, "value");
    EXPECT_EQ(full->setter->code[0].op, Opcode::Assign);

    ASSERT_EQ(o.states.size(), 2u);
    const pexfile::Function* count = o.FindFunction("", "count");
    ASSERT_TRUE(count);
    EXPECT_FALSE(count->native());
    ASSERT_EQ(count->locals.size(), 2u);
    EXPECT_EQ(count->locals[1].type, "Bool");
    ASSERT_EQ(count->code.size(), 7u);
    EXPECT_EQ(count->lines, (std::vector<std::uint16_t>{10, 11, 11, 12, 13, 13, 14}));
    const pexfile::Instruction& call = count->code[4];
    EXPECT_EQ(call.op, Opcode::CallMethod);
    // An instruction's offset is that of its opcode byte. The argument count lies 10 bytes further
    // on: 1 for the opcode and 3 for each of the three identifiers.
    EXPECT_EQ(call.offset, s.l.At("argument count") - 10);
    ASSERT_EQ(call.operands.size(), 3u);
    EXPECT_EQ(call.operands[0].text, "Bump");
    ASSERT_EQ(call.arguments.size(), 2u);
    EXPECT_EQ(call.arguments[1].kind, ValueKind::String);
    EXPECT_EQ(call.arguments[1].text, "s");
    // Written through an unsigned 32-bit value, so this shows the sign survives reading.
    EXPECT_EQ(count->code[5].operands[0].integer, -4);
    EXPECT_STREQ(pexfile::Info(count->code[2].op).name, "jmpf");

    const pexfile::Function* native = o.FindFunction("", "Native");
    ASSERT_TRUE(native);
    EXPECT_TRUE(native->native() && native->global());
    // Its debug record exists but lists no lines.
    EXPECT_TRUE(native->lines.empty());

    const pexfile::Function* busy = o.FindFunction("busy", "Count");
    ASSERT_TRUE(busy);
    // The debug record for Count names the empty state, so its seven lines must not be given to
    // this one.
    EXPECT_TRUE(busy->lines.empty());
    EXPECT_EQ(busy->code[0].op, Opcode::CallParent);
    EXPECT_EQ(busy->code[1].arguments[0].kind, ValueKind::Float);
    EXPECT_FLOAT_EQ(busy->code[1].arguments[0].real, 0.5f);
}

// One field spoiled: the bytes written at a mark (plus a step), the offset
// the error must give (a mark plus a step), and a piece of its text.
struct Spoil {
    const char* name;
    const char* mark;  // "" is the file's first byte, "end" its end
    // Added to the mark to reach inside a field; 1 skips a value's kind byte, for example.
    std::size_t step;
    // These overwrite and do not insert, so every later field stays where the marks say it is.
    std::vector<std::uint8_t> bytes;
    const char* wantMark;
    std::size_t wantStep;
    const char* want;
};

TEST(PexReader, RefusesEachMalformedFieldAtItsOffset) {
    // Serves only to look up string indexes. Each case builds its own Sample in the same order, so
    // the indexes agree.
    Sample probe;
    // Gives the two bytes of a reference to a string. The text must already be in the table, as a
    // new one would get an index past the end of the file's table.
    const auto idx = [&](const char* text) {
        const std::uint16_t i = probe.l.Index(text);
        return std::vector<std::uint8_t>{std::uint8_t(i >> 8), std::uint8_t(i)};
    };
    // The error need not point at the spoiled byte. A minor version of 3 is reported at 4, where
    // the version starts, and a debug record renamed to Native at the record's start, because 7
    // lines meet 0 instructions. Jumps are refused at the instruction: 5 - 16 gives -11 and 5 + 3
    // gives 8, both outside 0 to 6. A count of 0x7F000000 is a valid Int, so reading fails only 5
    // bytes later, at the first argument.
    const Spoil cases[] = {
        {"magic", "", 0, {0xFA, 0x57, 0xC0, 0xDF}, "", 0, "not a compiled script"},
        {"later game", "", 0, {0xDE, 0xC0, 0x57, 0xFA}, "", 0, "little-endian"},
        {"version", "", 5, {3}, "", 4, "version 3.3, not 3.0 to 3.2"},
        {"game id", "", 7, {2}, "", 6, "game id 2"},
        {"string index", "auto state", 0, {0xFF, 0xF0}, "auto state", 0, "string index 65520 is past the string table's 32"},
        {"auto state", "auto state", 0, idx("Quest"), "auto state", 0, "the auto state 'Quest' is not a state of Sample"},
        {"flag bit", "flag bit", 0, {32}, "flag bit", 0, "bit 32, not 0 to 31"},
        {"debug type", "debug Count type", 0, {4}, "debug Count type", 0, "function type 4 is not 0 to 3"},
        {"debug lines", "debug Count name", 0, idx("Native"), "debug Count", 0, "gives 7 line numbers for 0 instructions"},
        {"object size", "object size", 3, {0x01}, "object size", 0, "gives its size as"},
        {"initial identifier", "label initial", 0, {1}, "label initial", 0, "only code may hold"},
        {"bool", "flag initial", 1, {2}, "flag initial", 1, "Bool 2 is neither 0 nor 1"},
        {"autovar", "autovar", 0, idx("Quest"), "autovar", 0, "'Quest', which is no variable of Sample"},
        {"function flags", "Count flags", 0, {4}, "Count flags", 0, "has flags 0x4"},
        {"native with code", "Count flags", 0, {2}, "Count instructions", 0, "native function Count has code"},
        {"same function twice", "Native name", 0, idx("Count"), "Native name", 0, "a second function named 'Count'"},
        {"opcode", "assign", 0, {0x24}, "assign", 0, "has opcode 0x24, not one of the game's"},
        {"value kind", "assign", 1, {9}, "assign", 1, "value kind 9 is not 0 to 5"},
        {"operand kind", "assign", 1, {2}, "assign", 1, "assign operand 1 is a string, not a variable"},
        {"jump offset kind", "jmp", 1, {1, 0, 0}, "jmp", 1, "jmp operand 1 is an identifier, not an Int literal jump offset"},
        {"jump back out", "jmp", 2, {0xFF, 0xFF, 0xFF, 0xF0}, "jmp", 0, "instruction 5 of function Count jumps by -16 to -11"},
        {"jump forward out", "jmp", 2, {0, 0, 0, 3}, "jmp", 0, "jumps by 3 to 8, outside its 7 instructions"},
        {"argument count", "argument count", 1, {0xFF, 0xFF, 0xFF, 0xFF}, "argument count", 0, "not a non-negative Int literal"},
        {"arguments past the end", "argument count", 1, {0x7F, 0, 0, 0}, "argument count", 5, "the file ends inside the callmethod arguments"},
        {"trailing byte", "end", 0, {0}, "end", 0, "1 bytes after the last object"},
    };
    for (const Spoil& c : cases) {
        Sample s;
        std::vector<std::uint8_t> bytes = s.bytes;
        // Takes "end" from the unspoiled bytes, so it stays put when the copy grows.
        const auto at = [&](const std::string& mark) -> std::size_t {
            return mark.empty() ? 0 : mark == "end" ? s.bytes.size() : s.l.At(mark);
        };
        const std::size_t from = at(c.mark) + c.step;
        // Only the trailing byte case starts at the end and needs room; the others fit inside the
        // file.
        if (from + c.bytes.size() > bytes.size()) bytes.resize(from + c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + std::ptrdiff_t(from));
        try {
            pexfile::Read(bytes);
            // Reached only if Read returned, which means the spoiled field went unnoticed.
            ADD_FAILURE() << c.name << ": read without an error";
        } catch (const pexfile::ReadError& e) {
            EXPECT_EQ(e.offset(), at(c.wantMark) + c.wantStep) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.want), std::string::npos) << c.name << ": " << e.what();
            // Searching backwards from position 0 can match only at the start, so this requires
            // the message to begin with its offset.
            EXPECT_EQ(std::string(e.what()).rfind("offset 0x", 0), 0u) << c.name << ": " << e.what();
        }
    }
}

// A reader that crashes on a bad file is found by cutting and flipping: each
// result is either read or refused with a ReadError, nothing else.
TEST(PexReader, EveryCutAndFlippedByteIsReadOrRefused) {
    const std::vector<std::uint8_t> good = Sample().bytes;
    // Runs from the empty file to one byte short. None of these may be accepted, because the last
    // object ends exactly at the last byte.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_THROW(pexfile::Read(good.data(), n), pexfile::ReadError) << "cut at " << n;
    std::size_t refused = 0;
    for (std::size_t i = 0; i < good.size(); ++i)
        for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
            // A fresh copy each time, so only one byte is ever wrong. The three masks flip its
            // lowest bit, its highest bit and all eight.
            std::vector<std::uint8_t> bytes = good;
            bytes[i] ^= flip;
            try {
                pexfile::Read(bytes);
            } catch (const pexfile::ReadError&) {
                // A flip that is read without error is also accepted, as in a letter of a string.
                // Any other exception leaves the test and fails it.
                ++refused;
            }
        }
    // With three flips for each byte, this asks for more than a third to be refused, which guards
    // against a reader that accepts nearly everything.
    EXPECT_GT(refused, good.size());  // most flips spoil something the reader checks
}

TEST(PexReader, ReadsTheProjectsCompiledScript) {
    // The path comes from a macro set outside this file, and the script behind it is a real
    // compiled one, not a layout made here.
    const pexfile::File f = pexfile::ReadFile(VELKO_SCRIPT_PEX);
    ASSERT_EQ(f.objects.size(), 1u);
    EXPECT_EQ(f.objects[0].name, "VelkoToolsPluginScript");
    ASSERT_EQ(f.objects[0].states.size(), 1u);
    // An exact count, so adding or removing a function in the script means changing this number
    // too.
    EXPECT_EQ(f.objects[0].states[0].functions.size(), 39u);
    for (const pexfile::Function& fn : f.objects[0].states[0].functions) EXPECT_TRUE(fn.native() && fn.global()) << fn.name;
    const pexfile::Function* decimals = f.objects[0].FindFunction("", "StringDecimals");
    ASSERT_TRUE(decimals);
    EXPECT_EQ(decimals->returnType, "String");
    ASSERT_EQ(decimals->params.size(), 2u);
    EXPECT_EQ(decimals->params[1].type, "Int");
}

TEST(PexReader, AFileThatCannotBeReadIsNamed) {
    try {
        pexfile::ReadFile("/nonexistent/Missing.pex");
        ADD_FAILURE() << "read a file that does not exist";
    } catch (const pexfile::ReadError& e) {
        // There is no position to report when the file cannot be opened, so the message starts
        // with the path instead of an offset, and the offset is the special value for none.
        EXPECT_STREQ(e.what(), "/nonexistent/Missing.pex: cannot be read (no such file, or no permission)");
        EXPECT_EQ(e.offset(), pexfile::ReadError::kNoOffset);
    }
}

}  // namespace
