// The .pex reader of the tests: every number big-endian, every name a
// 16-bit index into the string table, the object's size checked against the
// bytes it spans, no byte left over at the end.
#include "tests/support/pex_reader.h"

#include <cstring>
#include <iterator>
#include <stdexcept>

namespace pexread {

namespace {

// The only exception ReadPex turns into an error result. Any other, such as std::bad_alloc, passes
// through to its caller.
struct Malformed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Keeps a reference, so the byte vector must outlive the cursor. at_ moves only after Need has
// passed, so it stays at or below b_.size() and the subtraction of the two cannot wrap.
class Cursor {
public:
    explicit Cursor(const std::vector<std::uint8_t>& bytes) : b_(bytes) {}

    std::uint64_t Number(int bytes, const std::string& field) {
        // The full width is checked before the first byte is taken, so a failure reports the
        // offset where the field starts.
        Need(static_cast<std::size_t>(bytes), field);
        std::uint64_t v = 0;
        // The first byte ends up highest: 01 02 gives 0x01, then 0x0102, which is 258. More than 8
        // bytes would shift the first ones out of v.
        for (int i = 0; i < bytes; ++i) v = (v << 8) | b_[at_++];
        return v;
    }
    std::uint8_t U8(const std::string& field) { return static_cast<std::uint8_t>(Number(1, field)); }
    std::uint16_t U16(const std::string& field) { return static_cast<std::uint16_t>(Number(2, field)); }
    std::uint32_t U32(const std::string& field) { return static_cast<std::uint32_t>(Number(4, field)); }
    std::uint64_t U64(const std::string& field) { return Number(8, field); }

    std::string Str(const std::string& field) {
        // The length has its own field name, so an error tells a cut-off length from a cut-off
        // text. Zero length gives an empty string, and the bytes are copied as they stand, with no
        // terminator expected.
        const std::size_t length = U16(field + " length");
        Need(length, field);
        std::string s(b_.begin() + static_cast<std::ptrdiff_t>(at_), b_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
        at_ += length;
        return s;
    }
    std::string Ref(const std::vector<std::string>& table, const std::string& field) {
        // Taken before U16 moves the cursor, so a bad index is reported where it stands, not after
        // it. With an empty table even index 0 is refused.
        const std::size_t start = at_;
        const std::uint16_t index = U16(field);
        if (index >= table.size())
            Fail(field, start, "string index " + std::to_string(index) + " is past the table of " + std::to_string(table.size()));
        return table[index];
    }

    std::size_t Offset() const { return at_; }
    std::size_t Left() const { return b_.size() - at_; }

    // Static, with the offset passed in, because many checks fail only after the cursor has moved
    // past the value at fault.
    [[noreturn]] static void Fail(const std::string& field, std::size_t offset, const std::string& what) {
        throw Malformed(field + " at offset " + std::to_string(offset) + ": " + what);
    }

private:
    // Compares n with what is left instead of adding it to at_, so the test cannot overflow.
    void Need(std::size_t n, const std::string& field) {
        if (b_.size() - at_ < n)
            Fail(field, at_, "needs " + std::to_string(n) + " bytes, " + std::to_string(b_.size() - at_) + " are left");
    }
    const std::vector<std::uint8_t>& b_;
    std::size_t at_ = 0;
};

// Mnemonic and the number of fixed operands of each opcode 0x00-0x23; the
// three calls then take an Int count and that many arguments.
struct OpcodeRow {
    const char* name;
    int operands;
    bool call;
};
// The row's position is the opcode, so a row inserted or moved renumbers those after it and breaks
// the jump range 0x14 to 0x16 in ReadFunction. The operand number of a call leaves out the
// argument count: 0x17, callmethod, reads 3 values, then the count, then the arguments.
constexpr OpcodeRow kOpcodes[] = {
    {"nop", 0, false},          {"iadd", 3, false},         {"fadd", 3, false},       {"isub", 3, false},
    {"fsub", 3, false},         {"imul", 3, false},         {"fmul", 3, false},       {"idiv", 3, false},
    {"fdiv", 3, false},         {"imod", 3, false},         {"not", 2, false},        {"ineg", 2, false},
    {"fneg", 2, false},         {"assign", 2, false},       {"cast", 2, false},       {"cmp_eq", 3, false},
    {"cmp_lt", 3, false},       {"cmp_le", 3, false},       {"cmp_gt", 3, false},     {"cmp_ge", 3, false},
    {"jmp", 1, false},          {"jmpt", 2, false},         {"jmpf", 2, false},       {"callmethod", 3, true},
    {"callparent", 2, true},    {"callstatic", 3, true},    {"return", 1, false},     {"strcat", 3, false},
    {"propget", 3, false},      {"propset", 3, false},      {"array_create", 2, false}, {"array_length", 2, false},
    {"array_getelement", 3, false}, {"array_setelement", 3, false}, {"array_findelement", 4, false},
    {"array_rfindelement", 4, false},
};

// Only the member that belongs to the kind is filled; the others keep their defaults. A caller
// must therefore test kind before it trusts integer, since a string value also has integer 0.
Value ReadValue(Cursor& c, const std::vector<std::string>& t, const std::string& field) {
    Value v;
    const std::size_t at = c.Offset();
    v.kind = c.U8(field + " kind");
    switch (v.kind) {
        case 0: break;
        case 1:
        case 2: v.text = c.Ref(t, field); break;
        // The 32 bits are taken as two's complement, so FF FF FF FF becomes -1.
        case 3: v.integer = static_cast<std::int32_t>(c.U32(field)); break;
        case 4: {
            const std::uint32_t bits = c.U32(field);
            static_assert(sizeof bits == sizeof v.real);
            // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0,
            // where a cast would give 1065353216.
            std::memcpy(&v.real, &bits, sizeof bits);
            break;
        }
        case 5: v.boolean = c.U8(field) != 0; break;
        default: Cursor::Fail(field, at, "value kind " + std::to_string(v.kind) + " is not 0 to 5");
    }
    return v;
}

// Leaves name empty, because the name is not part of what is read here: Read sets it for a state's
// functions, and a property's getter and setter go without.
Function ReadFunction(Cursor& c, const std::vector<std::string>& t, const std::string& where) {
    Function f;
    f.returnType = c.Ref(t, where + " return type");
    f.doc = c.Ref(t, where + " doc string");
    f.userFlags = c.U32(where + " user flags");
    f.flags = c.U8(where + " flags");
    // The parameters, then the locals: a count, then a name and a type each.
    auto names = [&](const std::string& what, std::vector<Parameter>& out) {
        const std::uint16_t count = c.U16(where + " " + what + " count");
        // The counter has the same 16 bits as the count and stops at it, so even 65535 entries end
        // the loop without wrapping.
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::string n = where + " " + what + " " + std::to_string(i);
            Parameter named;
            named.name = c.Ref(t, n + " name");
            named.type = c.Ref(t, n + " type");
            out.push_back(named);
        }
    };
    names("parameter", f.params);
    names("local", f.locals);
    const std::uint16_t count = c.U16(where + " instruction count");
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::string w = where + " instruction " + std::to_string(i);
        const std::size_t at = c.Offset();
        Instruction in;
        in.opcode = c.U8(w + " opcode");
        // Must come before the table is indexed. The table has 36 rows, so 0x23 (35) is the last
        // opcode accepted and 0x24 (36) is refused.
        if (in.opcode >= std::size(kOpcodes)) Cursor::Fail(w, at, "opcode " + std::to_string(in.opcode) + " is past 0x23");
        const OpcodeRow& row = kOpcodes[in.opcode];
        for (int k = 0; k < row.operands; ++k) in.operands.push_back(ReadValue(c, t, w + " operand " + std::to_string(k)));
        if (row.call) {
            // The count is itself a tagged value, a kind byte and then the number, so the error
            // points at its kind byte.
            const std::size_t countAt = c.Offset();
            const Value n = ReadValue(c, t, w + " argument count");
            if (n.kind != 3 || n.integer < 0) Cursor::Fail(w + " argument count", countAt, "not an Int of 0 or more");
            // Nothing is reserved from the count. Each argument takes at least its kind byte, so
            // an inflated count runs out of input and fails in Need.
            for (std::int32_t k = 0; k < n.integer; ++k)
                in.arguments.push_back(ReadValue(c, t, w + " argument " + std::to_string(k)));
        }
        f.code.push_back(std::move(in));
    }
    // Jumps land inside the function or just past its end.
    for (std::size_t i = 0; i < f.code.size(); ++i) {
        const Instruction& in = f.code[i];
        if (in.opcode < 0x14 || in.opcode > 0x16) continue;
        // The jump distance is the last operand: the only one of jmp, the second of jmpt and jmpf.
        const Value& offset = in.operands.back();
        // The distance counts instructions from the jump itself, not bytes. In a function of 8,
        // instruction 5 may jump by -5 to 0 or by 3 to 8, but 4 gives 9 and is refused. The sum is
        // made in long long so that a distance near the Int limits cannot overflow.
        const long long target = static_cast<long long>(i) + offset.integer;
        if (offset.kind != 3 || target < 0 || target > static_cast<long long>(f.code.size()))
            Cursor::Fail(where + " instruction " + std::to_string(i), 0, "jumps outside the function");
    }
    return f;
}

// Reads strictly in file order, since each field's place depends on the lengths before it. The
// string table has to be complete before the first Ref.
File Read(Cursor& c) {
    File f;
    const std::uint32_t magic = c.U32("magic");
    if (magic != 0xFA57C0DE) Cursor::Fail("magic", 0, "not FA57C0DE");
    f.major = c.U8("major version");
    f.minor = c.U8("minor version");
    // The fixed offsets in these header errors follow from the widths: 4 bytes of magic, then one
    // each for major and minor, which puts the game id at 6.
    if (f.major != 3 || f.minor > 2) Cursor::Fail("version", 4, "not 3.0 to 3.2");
    f.gameId = c.U16("game id");
    if (f.gameId != 1) Cursor::Fail("game id", 6, "not 1");
    f.compilationTime = c.U64("compilation time");
    // These three carry their text in place, as the string table comes after them.
    f.sourceName = c.Str("source file name");
    f.user = c.Str("user name");
    f.machine = c.Str("machine name");
    const std::uint16_t count = c.U16("string count");
    for (std::uint16_t i = 0; i < count; ++i) f.strings.push_back(c.Str("string " + std::to_string(i)));
    const auto& t = f.strings;

    f.hasDebugInfo = c.U8("debug flag") != 0;
    // Without the flag the user flags follow at once, and the time, count and records of the debug
    // part stay at zero and empty.
    if (f.hasDebugInfo) {
        f.modificationTime = c.U64("modification time");
        f.debugFunctions = c.U16("debug function count");
        for (std::uint16_t i = 0; i < f.debugFunctions; ++i) {
            const std::string d = "debug function " + std::to_string(i);
            File::DebugRecord r;
            r.object = c.Ref(t, d + " object");
            r.state = c.Ref(t, d + " state");
            r.function = c.Ref(t, d + " function");
            r.type = c.U8(d + " type");
            const std::uint16_t lines = c.U16(d + " instruction count");
            for (std::uint16_t k = 0; k < lines; ++k) r.lines.push_back(c.U16(d + " line number"));
            f.debugRecords.push_back(std::move(r));
        }
    }
    const std::uint16_t flags = c.U16("user flag count");
    for (std::uint16_t i = 0; i < flags; ++i) {
        UserFlag u;
        u.name = c.Ref(t, "user flag " + std::to_string(i) + " name");
        u.bit = c.U8("user flag " + std::to_string(i) + " bit");
        f.userFlags.push_back(u);
    }
    const std::uint16_t objects = c.U16("object count");
    for (std::uint16_t i = 0; i < objects; ++i) {
        const std::string w = "object " + std::to_string(i);
        Object o;
        o.name = c.Ref(t, w + " name");
        // Marks the spot after the name and before the size, where the span checked at the end of
        // the object begins.
        const std::size_t sizeAt = c.Offset();
        o.size = c.U32(w + " size");
        o.parent = c.Ref(t, w + " parent class name");
        o.doc = c.Ref(t, w + " doc string");
        o.userFlags = c.U32(w + " user flags");
        o.autoState = c.Ref(t, w + " auto state name");
        o.variables = c.U16(w + " variable count");
        for (std::uint16_t k = 0; k < o.variables; ++k) {
            const std::string vw = w + " variable " + std::to_string(k);
            Variable v;
            v.name = c.Ref(t, vw + " name");
            v.type = c.Ref(t, vw + " type");
            v.userFlags = c.U32(vw + " user flags");
            v.initial = ReadValue(c, t, vw + " initial value");
            o.variableRecords.push_back(std::move(v));
        }
        o.properties = c.U16(w + " property count");
        for (std::uint16_t k = 0; k < o.properties; ++k) {
            const std::string pw = w + " property " + std::to_string(k);
            Property p;
            p.name = c.Ref(t, pw + " name");
            p.type = c.Ref(t, pw + " type");
            p.doc = c.Ref(t, pw + " doc string");
            p.userFlags = c.U32(pw + " user flags");
            p.flags = c.U8(pw + " flags");
            // Bit 2 rules out function bodies, whatever bits 0 and 1 say: flags 7 reads just a
            // variable name, flags 3 a getter and then a setter.
            if (p.flags & 4) {
                p.autoVar = c.Ref(t, pw + " autovar name");
            } else {
                if (p.flags & 1) p.getter = ReadFunction(c, t, pw + " getter"), p.hasGetter = true;
                if (p.flags & 2) p.setter = ReadFunction(c, t, pw + " setter"), p.hasSetter = true;
            }
            o.propertyRecords.push_back(std::move(p));
        }
        const std::uint16_t states = c.U16(w + " state count");
        for (std::uint16_t s = 0; s < states; ++s) {
            const std::string sw = w + " state " + std::to_string(s);
            State st;
            st.name = c.Ref(t, sw + " name");
            const std::uint16_t functions = c.U16(sw + " function count");
            for (std::uint16_t k = 0; k < functions; ++k) {
                const std::string fw = sw + " function " + std::to_string(k);
                const std::string name = c.Ref(t, fw + " name");
                // The name goes into the error path too, so a fault deep in the code names its
                // function as well as its number.
                Function fn = ReadFunction(c, t, fw + " (" + name + ")");
                fn.name = name;
                st.functions.push_back(fn);
            }
            o.states.push_back(st);
        }
        // The size counts itself but not the name index before it. An object with no variables,
        // properties or states spans 4 + 2 + 2 + 4 + 2 + 2 + 2 + 2 = 20 bytes.
        const std::size_t spanned = c.Offset() - sizeAt;  // the size field and what follows it
        if (o.size != spanned)
            Cursor::Fail(w + " size", sizeAt, "says " + std::to_string(o.size) + ", the object's fields from the size on span " +
                                                  std::to_string(spanned) + " bytes");
        f.objects.push_back(o);
    }
    if (c.Left() != 0) Cursor::Fail("end of file", c.Offset(), std::to_string(c.Left()) + " bytes after the last object");
    return f;
}

}  // namespace

// When Read throws, the assignment never happens, so a refused input leaves file at its defaults,
// with no half-read fields.
ReadResult ReadPex(const std::vector<std::uint8_t>& bytes) {
    ReadResult r;
    try {
        Cursor c(bytes);
        r.file = Read(c);
        r.ok = true;
    } catch (const Malformed& e) {
        r.error = e.what();
    }
    return r;
}

}  // namespace pexread

namespace pexread {
const char* Mnemonic(std::uint8_t opcode) { return opcode < std::size(kOpcodes) ? kOpcodes[opcode].name : "?"; }
}  // namespace pexread
