// Reads a .pex front to back with a cursor that refuses to step past the
// end, resolving every string index as it goes; the checks that need the
// whole file (jump targets need the instruction count, debug records need
// the functions they describe) run once the objects are read.
#include "pex_reader.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "../text/text.h"

namespace pexfile {

namespace {

// Compared with the first four bytes read high byte first, so it matches a file that begins FA 57
// C0 DE in that order.
constexpr std::uint32_t kMagic = 0xFA57C0DE;

// Every name is copied out of the string table where it is used; a file of
// a few kilobytes could otherwise name its longest string millions of times.
constexpr std::size_t kTextBudget = 64u << 20;

// Indexed by opcode number, so a row's position is its meaning and rows must keep the order of
// Opcode. The letters give one fixed operand each, checked by Fits; true means a counted argument
// list follows them. A row missing at the end would leave a null operand string, which the loops
// over the letters would read through.
constexpr std::array<OpcodeInfo, kOpcodeCount> kOpcodes{{
    {"nop", "", false},
    {"iadd", "SII", false},
    {"fadd", "SFF", false},
    {"isub", "SII", false},
    {"fsub", "SFF", false},
    {"imul", "SII", false},
    {"fmul", "SFF", false},
    {"idiv", "SII", false},
    {"fdiv", "SFF", false},
    {"imod", "SII", false},
    {"not", "SA", false},
    {"ineg", "SI", false},
    {"fneg", "SF", false},
    {"assign", "SA", false},
    {"cast", "SA", false},
    {"cmp_eq", "SAA", false},
    {"cmp_lt", "SAA", false},
    {"cmp_le", "SAA", false},
    {"cmp_gt", "SAA", false},
    {"cmp_ge", "SAA", false},
    {"jmp", "L", false},
    {"jmpt", "AL", false},
    {"jmpf", "AL", false},
    {"callmethod", "NSS", true},
    {"callparent", "NS", true},
    {"callstatic", "NNS", true},
    {"return", "A", false},
    {"strcat", "SQQ", false},
    {"propget", "NSS", false},
    {"propset", "NSA", false},
    {"array_create", "Su", false},
    {"array_length", "SS", false},
    {"array_getelement", "SSI", false},
    {"array_setelement", "SIA", false},
    {"array_findelement", "SSAI", false},
    {"array_rfindelement", "SSAI", false},
}};

// The longest result on a 64-bit build is "0x", 16 digits and the terminator, 19 characters, so
// the buffer has room to spare. 255 gives "0xFF".
std::string Hex(std::size_t offset) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%zX", offset);
    return text;
}

const char* KindName(ValueKind kind) {
    switch (kind) {
    case ValueKind::None: return "None";
    case ValueKind::Identifier: return "an identifier";
    case ValueKind::String: return "a string";
    case ValueKind::Int: return "an Int";
    case ValueKind::Float: return "a Float";
    case ValueKind::Bool: return "a Bool";
    }
    return "?";
}

// Whether an operand of the given letter may hold a value of this kind. A
// Float operand also takes an Int literal: the interpreter converts it, and
// refusing it would refuse a file the game may well run.
bool Fits(char letter, ValueKind kind) {
    // An identifier passes for every letter but L, since the type of the variable it names is not
    // looked up here. L must be a literal because ReadFunction adds its integer to the
    // instruction's index. S and N are tested alike and differ only in the wording LetterName
    // gives them.
    switch (letter) {
    case 'S':
    case 'N': return kind == ValueKind::Identifier;
    case 'I':
    case 'u': return kind == ValueKind::Identifier || kind == ValueKind::Int;
    case 'F': return kind == ValueKind::Identifier || kind == ValueKind::Float || kind == ValueKind::Int;
    case 'L': return kind == ValueKind::Int;
    default: return true;  // A, Q
    }
}

const char* LetterName(char letter) {
    switch (letter) {
    case 'S': return "a variable";
    case 'N': return "a name";
    case 'I': return "an Int";
    case 'u': return "an array size";
    case 'F': return "a Float";
    case 'L': return "an Int literal jump offset";
    default: return "a value";
    }
}

// A single forward pass over bytes it does not own. Number and Str move the cursor, each after
// Need has confirmed the bytes are there, and everything else is built on them, so at_ never
// passes size_. Any fault leaves through Fail as a ReadError, so no half-filled File is returned.
class Reader {
public:
    Reader(const std::uint8_t* bytes, std::size_t size) : b_(bytes), size_(size) {}

    // Follows the layout of the file: header, string table, debug records, user flags, objects.
    // The order cannot change, because nothing but the bytes already read tells where the next
    // section starts.
    File ReadAll() {
        File f;
        Header(f);
        const std::uint16_t stringCount = U16("string count");
        // A string takes at least the two bytes of its length, so a count of 65535 with 100 bytes
        // left reserves room for 50.
        f.strings.reserve(Bounded(stringCount, 2));
        for (std::uint32_t i = 0; i < stringCount; ++i) f.strings.push_back(Str("string"));
        // Must be set before the first Ref, which reads through this pointer. It points into the
        // local f, so it is of use only while ReadAll runs.
        strings_ = &f.strings;

        std::vector<std::size_t> debugOffsets;
        f.hasDebugInfo = U8("debug info flag") != 0;
        if (f.hasDebugInfo) {
            f.modificationTime = U64("source modification time");
            const std::uint16_t count = U16("debug function count");
            for (std::uint32_t i = 0; i < count; ++i) {
                // Kept in step with debugFunctions, one offset per record, so that AttachLines can
                // name the place of a record that it refuses long after the cursor has moved on.
                debugOffsets.push_back(at_);
                DebugFunction d;
                d.object = Ref("debug record's object name");
                d.state = Ref("debug record's state name");
                d.function = Ref("debug record's function name");
                const std::size_t typeAt = at_;
                d.type = U8("debug record's function type");
                if (d.type > 3) Fail(typeAt, "debug record's function type " + std::to_string(d.type) + " is not 0 to 3");
                const std::uint16_t lines = U16("debug record's line count");
                // Asks for all the numbers at once: 300 lines need 600 bytes, and a shorter file
                // fails here before any of them is stored.
                Need(std::size_t{lines} * 2, "debug record's line numbers");
                for (std::uint32_t j = 0; j < lines; ++j) d.lines.push_back(U16("line number"));
                f.debugFunctions.push_back(std::move(d));
            }
        }

        const std::uint16_t flagCount = U16("user flag count");
        for (std::uint32_t i = 0; i < flagCount; ++i) {
            UserFlag flag;
            flag.name = Ref("user flag name");
            const std::size_t bitAt = at_;
            flag.bit = U8("user flag bit");
            // User flags on objects, variables, properties and functions are 32-bit words, so a
            // bit number above 31 could not be represented in them.
            if (flag.bit > 31) Fail(bitAt, "user flag '" + flag.name + "' has bit " + std::to_string(flag.bit) + ", not 0 to 31");
            f.userFlags.push_back(std::move(flag));
        }

        const std::uint16_t objectCount = U16("object count");
        for (std::uint32_t i = 0; i < objectCount; ++i) f.objects.push_back(ReadObject());
        // The objects must end exactly where the file does. Testing this before AttachLines means
        // leftover bytes are reported ahead of any mismatch in the debug records.
        if (at_ != size_) Fail(at_, std::to_string(size_ - at_) + " bytes after the last object");

        // Has to wait until here, since the debug section comes before the objects whose functions
        // it describes.
        AttachLines(f, debugOffsets);
        return f;
    }

private:
    // Offsets count from the start of the file. Being noreturn, it can end a switch branch or a
    // check without a return after it.
    [[noreturn]] static void Fail(std::size_t offset, const std::string& what) { throw ReadError(offset, what); }

    void Need(std::size_t bytes, const std::string& field) const {
        // Written as a subtraction because at_ + bytes could wrap round for a huge request, while
        // size_ - at_ cannot, as at_ is at most size_. With 10 bytes and the cursor at 8, a
        // four-byte field fails: 4 is more than 2.
        if (bytes > size_ - at_)
            Fail(at_, "the file ends inside the " + field + " (" + std::to_string(bytes) + " bytes needed, " +
                          std::to_string(size_ - at_) + " left)");
    }
    // How many records of at least `minBytes` each the rest of the file can hold, capped at `count`.
    std::size_t Bounded(std::size_t count, std::size_t minBytes) const {
        // Only limits what is reserved; the loops still run to the stated count and fail in Need
        // when the bytes give out. With 30 bytes left and records of 4, a count of 65535 is cut to
        // 7.
        const std::size_t most = (size_ - at_) / minBytes;
        return count < most ? count : most;
    }
    std::uint64_t Number(int bytes, const std::string& field) {
        Need(static_cast<std::size_t>(bytes), field);
        std::uint64_t v = 0;
        // Numbers are stored high byte first, so each step shifts the earlier bytes up: 01 2C
        // becomes 1 * 256 + 44 = 300. The one Need above covers the whole loop.
        for (int i = 0; i < bytes; ++i) v = (v << 8) | b_[at_++];
        return v;
    }
    std::uint8_t U8(const std::string& field) { return static_cast<std::uint8_t>(Number(1, field)); }
    std::uint16_t U16(const std::string& field) { return static_cast<std::uint16_t>(Number(2, field)); }
    std::uint32_t U32(const std::string& field) { return static_cast<std::uint32_t>(Number(4, field)); }
    std::uint64_t U64(const std::string& field) { return Number(8, field); }

    // A two-byte length and then that many bytes, taken as they are; there is no terminator, and a
    // zero byte inside is kept. Used for the header's names and the string table itself, neither
    // of which counts towards kTextBudget.
    std::string Str(const std::string& field) {
        const std::size_t length = U16(field + " length");
        Need(length, field);
        std::string s(reinterpret_cast<const char*>(b_ + at_), length);
        at_ += length;
        return s;
    }
    // Reads a two-byte index and returns a copy of that string, so results do not depend on the
    // table afterwards. With 10 strings, 0 to 9 are accepted and 10 is refused.
    std::string Ref(const std::string& field) {
        const std::size_t start = at_;
        const std::uint16_t index = U16(field);
        if (index >= strings_->size())
            Fail(start, field + ": string index " + std::to_string(index) + " is past the string table's " +
                            std::to_string(strings_->size()) + " strings");
        const std::string& text = (*strings_)[index];
        textSpent_ += text.size();
        // The total runs over the whole file and is tested before the copy is made. A string of
        // 65535 bytes may be named 1024 times; the 1025th use passes 67108864 bytes and fails.
        if (textSpent_ > kTextBudget) Fail(start, "the file's names add up to more than 64 MiB of text");
        return text;
    }

    // Its three names are stored in place rather than as indexes, so they are read with Str; the
    // string table has not been reached yet.
    void Header(File& f) {
        const std::uint32_t magic = U32("magic number");
        // These are the same four bytes in reverse order. The test comes before the general one so
        // that such a file gets the more exact message.
        if (magic == 0xDEC057FA) Fail(0, "a little-endian file of a later game, not of the 32-bit edition");
        if (magic != kMagic) Fail(0, "not a compiled script: the file does not begin with FA 57 C0 DE");
        f.major = U8("major version");
        f.minor = U8("minor version");
        // The fixed offsets in these messages follow from the layout: four bytes of magic number,
        // the major version at 4, the minor at 5 and the game id at 6.
        if (f.major != 3 || f.minor > 2)
            Fail(4, "version " + std::to_string(f.major) + "." + std::to_string(f.minor) + ", not 3.0 to 3.2");
        f.gameId = U16("game id");
        if (f.gameId != 1) Fail(6, "game id " + std::to_string(f.gameId) + ", not 1 (a file of another game)");
        f.compilationTime = U64("compilation time");
        f.sourceName = Str("source file name");
        f.user = Str("user name");
        f.machine = Str("machine name");
    }

    // Reads one kind byte and then a payload that depends on it: nothing for None, a string index
    // for an identifier or string, four bytes for an Int or Float, one for a Bool. Variables'
    // initial values pass false for identifierAllowed; operands and arguments pass true.
    Value ReadValue(const std::string& field, bool identifierAllowed) {
        const std::size_t start = at_;
        Value v;
        const std::uint8_t kind = U8(field + "'s kind");
        switch (kind) {
        case 0: break;
        case 1:
            if (!identifierAllowed) Fail(start, field + " is an identifier, which only code may hold");
            v.text = Ref(field);
            break;
        case 2: v.text = Ref(field); break;
        // The unsigned word is taken as two's complement, so FFFFFFFF reads as -1.
        case 3: v.integer = static_cast<std::int32_t>(U32(field)); break;
        case 4: {
            const std::uint32_t bits = U32(field);
            static_assert(sizeof(float) == 4);
            // Copies the bit pattern instead of converting the number: 3F800000 must become 1.0,
            // not 1065353216.
            std::memcpy(&v.real, &bits, 4);
            break;
        }
        case 5: {
            const std::uint8_t b = U8(field);
            if (b > 1) Fail(start + 1, field + ": Bool " + std::to_string(b) + " is neither 0 nor 1");
            v.boolean = b != 0;
            break;
        }
        default: Fail(start, field + ": value kind " + std::to_string(kind) + " is not 0 to 5");
        }
        // The default branch above has thrown for anything past 5, so the cast yields a named
        // kind. The enumerators must keep the file's numbering.
        v.kind = static_cast<ValueKind>(kind);
        return v;
    }

    std::vector<NameType> NameTypes(const std::string& what) {
        const std::uint16_t count = U16(what + " count");
        std::vector<NameType> list;
        // Each entry is two string indexes, hence at least 4 bytes.
        list.reserve(Bounded(count, 4));
        for (std::uint32_t i = 0; i < count; ++i) {
            NameType nt;
            nt.name = Ref(what + " name");
            nt.type = Ref(what + " type");
            // The cursor is just past the type's two-byte index, so at_ - 2 points at the index
            // itself.
            if (nt.type.empty()) Fail(at_ - 2, what + " '" + nt.name + "' has an empty type name");
            list.push_back(std::move(nt));
        }
        return list;
    }

    // A function record after its name (a property's accessors have none).
    Function ReadFunction(std::string name, const std::string& where) {
        Function fn;
        fn.name = std::move(name);
        // The place where the record starts, after any name; the checks on a getter's or setter's
        // parameters report it.
        fn.offset = at_;
        fn.returnType = Ref("return type of " + where);
        fn.doc = Ref("doc string of " + where);
        fn.userFlags = U32("user flags of " + where);
        const std::size_t flagsAt = at_;
        fn.flags = U8("flags of " + where);
        if (fn.flags & ~(kGlobalFlag | kNativeFlag))
            Fail(flagsAt, where + " has flags " + Hex(fn.flags) + "; only global (0x1) and native (0x2) exist");
        fn.params = NameTypes("parameter");
        fn.locals = NameTypes("local");
        const std::size_t countAt = at_;
        const std::uint16_t count = U16("instruction count of " + where);
        // Tested as soon as the count is known, before any instruction is read. The flags must
        // already be stored, as native() depends on them.
        if (fn.native() && (count != 0 || !fn.locals.empty()))
            Fail(countAt, "native " + where + " has code or locals");
        // The shortest instruction is a lone opcode byte, such as nop.
        fn.code.reserve(Bounded(count, 1));
        for (std::uint32_t i = 0; i < count; ++i) fn.code.push_back(ReadInstruction(where, i));
        // Jump targets: the instruction's own index plus the offset; the
        // instruction count itself is the end of the function.
        for (std::size_t i = 0; i < fn.code.size(); ++i) {
            const Instruction& in = fn.code[i];
            const char* letters = Info(in.op).operands;
            for (std::size_t k = 0; letters[k]; ++k) {
                if (letters[k] != 'L') continue;
                // Worked out in 64 bits, since an offset near the Int limit would overflow 32. In
                // a function of 10 instructions, a jump at index 4 may go by -4 to 0 or by 6 to
                // 10, the end; by 7 it is refused. Operand k belongs to letter k because
                // ReadInstruction stores one value per letter.
                const std::int64_t target = static_cast<std::int64_t>(i) + in.operands[k].integer;
                if (target < 0 || target > static_cast<std::int64_t>(fn.code.size()))
                    Fail(in.offset, "instruction " + std::to_string(i) + " of " + where + " jumps by " +
                                        std::to_string(in.operands[k].integer) + " to " + std::to_string(target) +
                                        ", outside its " + std::to_string(fn.code.size()) + " instructions");
            }
        }
        return fn;
    }

    // Reads the opcode, then one value per letter of its table row, then for calls a count and
    // that many further values. The fixed operands and the call arguments are kept in separate
    // lists.
    Instruction ReadInstruction(const std::string& where, std::uint32_t index) {
        Instruction in;
        in.offset = at_;
        const std::uint8_t op = U8("opcode");
        // Must come before the cast and Info, which indexes the table without a check of its own.
        if (op >= kOpcodeCount)
            Fail(in.offset, "instruction " + std::to_string(index) + " of " + where + " has opcode " + Hex(op) +
                                ", not one of the game's 0x00 to 0x23");
        in.op = static_cast<Opcode>(op);
        const OpcodeInfo& info = Info(in.op);
        for (std::size_t k = 0; info.operands[k]; ++k) {
            const std::size_t valueAt = at_;
            const std::string field = std::string(info.name) + " operand " + std::to_string(k + 1);
            Value v = ReadValue(field, true);
            if (!Fits(info.operands[k], v.kind))
                Fail(valueAt, "instruction " + std::to_string(index) + " of " + where + ": " + field + " is " +
                                  KindName(v.kind) + ", not " + LetterName(info.operands[k]));
            in.operands.push_back(std::move(v));
        }
        if (info.callArguments) {
            const std::size_t countAt = at_;
            // The count is itself a full value, a kind byte and four bytes, so its kind has to be
            // checked as well as its sign. An identifier is refused because the reader must know
            // the number now to find the next instruction.
            const Value count = ReadValue(std::string(info.name) + " argument count", true);
            if (count.kind != ValueKind::Int || count.integer < 0)
                Fail(countAt, "instruction " + std::to_string(index) + " of " + where + ": " + info.name +
                                  "'s argument count is not a non-negative Int literal");
            // Every argument takes at least its kind byte, so a count of two thousand million in a
            // small file is refused here instead of growing the list until the bytes run out.
            Need(static_cast<std::size_t>(count.integer), std::string(info.name) + " arguments");
            // Arguments may be of any kind; unlike the fixed operands they are not put through
            // Fits.
            for (std::int32_t a = 0; a < count.integer; ++a)
                in.arguments.push_back(ReadValue(std::string(info.name) + " argument " + std::to_string(a + 1), true));
        }
        return in;
    }

    // Variables are read before properties and states last, and the checks lean on that order: an
    // autovar is looked up among variables already read, and the auto state once all the states
    // are known.
    Object ReadObject() {
        Object o;
        o.name = Ref("object name");
        const std::size_t sizeAt = at_;
        // Not used to find the end of the object; it is held until the fields have been read and
        // then compared with the bytes they really took.
        const std::uint32_t size = U32("object size");
        const std::size_t bodyStart = at_;
        o.parent = Ref("parent class name");
        o.doc = Ref("object doc string");
        o.userFlags = U32("object user flags");
        o.autoState = Ref("auto state name");

        const std::uint16_t variableCount = U16("variable count");
        // Two string indexes, the user flags and a None value make 2 + 2 + 4 + 1 = 9 bytes.
        o.variables.reserve(Bounded(variableCount, 9));
        for (std::uint32_t i = 0; i < variableCount; ++i) {
            Variable v;
            v.name = Ref("variable name");
            v.type = Ref("variable type");
            v.userFlags = U32("variable user flags");
            v.initial = ReadValue("initial value of variable '" + v.name + "'", false);
            o.variables.push_back(std::move(v));
        }

        const std::uint16_t propertyCount = U16("property count");
        for (std::uint32_t i = 0; i < propertyCount; ++i) {
            const std::size_t propertyAt = at_;
            Property p;
            p.name = Ref("property name");
            p.type = Ref("property type");
            p.doc = Ref("property doc string");
            p.userFlags = U32("property user flags");
            const std::size_t flagsAt = at_;
            p.flags = U8("property flags");
            if (p.flags & ~(kPropertyRead | kPropertyWrite | kPropertyAutoVar))
                Fail(flagsAt, "property '" + p.name + "' has flags " + Hex(p.flags) + "; only 0x1 to 0x7 exist");
            // An autovar property stores a variable name in place of accessor records, so its read
            // and write flags must not lead to a ReadFunction here. Otherwise the getter, if
            // flagged, comes before the setter.
            if (p.flags & kPropertyAutoVar) {
                const std::size_t varAt = at_;
                p.autoVar = Ref("autovar name of property '" + p.name + "'");
                if (!o.FindVariable(p.autoVar))
                    Fail(varAt, "property '" + p.name + "' is kept in '" + p.autoVar + "', which is no variable of " + o.name);
            } else {
                const std::string where = "property " + p.name;
                if (p.flags & kPropertyRead) {
                    p.getter = ReadFunction(p.name, "the getter of " + where);
                    if (!p.getter->params.empty()) Fail(p.getter->offset, "the getter of " + where + " takes parameters");
                }
                if (p.flags & kPropertyWrite) {
                    p.setter = ReadFunction(p.name, "the setter of " + where);
                    if (p.setter->params.size() != 1)
                        Fail(p.setter->offset, "the setter of " + where + " takes " + std::to_string(p.setter->params.size()) +
                                                   " parameters, not 1");
                }
            }
            // Run before the property is added, so it can only match an earlier one. Names that
            // differ only in case count as the same.
            if (o.FindProperty(p.name)) Fail(propertyAt, "a second property named '" + p.name + "'");
            o.properties.push_back(std::move(p));
        }

        const std::uint16_t stateCount = U16("state count");
        for (std::uint32_t i = 0; i < stateCount; ++i) {
            const std::size_t stateAt = at_;
            State s;
            s.name = Ref("state name");
            if (o.FindState(s.name)) Fail(stateAt, "a second state named '" + s.name + "'");
            const std::uint16_t functionCount = U16("function count of state '" + s.name + "'");
            for (std::uint32_t j = 0; j < functionCount; ++j) {
                const std::size_t functionAt = at_;
                std::string name = Ref("function name");
                // Only functions of this same state are compared; another state may hold one of
                // the same name. The test and the text below both need the name before it is moved
                // into ReadFunction.
                for (const Function& other : s.functions)
                    if (SameName(other.name, name)) Fail(functionAt, "a second function named '" + name + "' in state '" + s.name + "'");
                // The state with the empty name is left out of messages: "function OnInit" there,
                // "function OnInit of state Busy" in a state called Busy.
                const std::string where = "function " + name + (s.name.empty() ? "" : " of state " + s.name);
                s.functions.push_back(ReadFunction(std::move(name), where));
            }
            o.states.push_back(std::move(s));
        }
        // An empty auto state name needs no matching state. The index lies 8 bytes into the body,
        // after the parent (2), the doc string (2) and the user flags (4).
        if (!o.autoState.empty() && !o.FindState(o.autoState))
            Fail(bodyStart + 8, "the auto state '" + o.autoState + "' is not a state of " + o.name);

        // The stored size counts its own four bytes but not the name before it, so a body of 20
        // bytes must be given as 24.
        const std::size_t spanned = at_ - bodyStart + 4;
        if (size != spanned)
            Fail(sizeAt, "object " + o.name + " gives its size as " + std::to_string(size) + " bytes; it spans " +
                             std::to_string(spanned) + " (its fields after the name, the size's own 4 included)");
        return o;
    }

    // Gives each function the line numbers of its debug record.
    static void AttachLines(File& f, const std::vector<std::size_t>& offsets) {
        // Looks for each record's function by names, ignoring case, through the finished objects.
        // The search does not stop at a match, so if several fit, the last one is taken.
        for (std::size_t i = 0; i < f.debugFunctions.size(); ++i) {
            const DebugFunction& d = f.debugFunctions[i];
            Function* target = nullptr;
            for (Object& o : f.objects) {
                if (!SameName(o.name, d.object)) continue;
                if (d.type == kDebugFunction) {
                    for (State& s : o.states)
                        if (SameName(s.name, d.state))
                            for (Function& fn : s.functions)
                                if (SameName(fn.name, d.function)) target = &fn;
                } else if (d.type == kDebugGetter || d.type == kDebugSetter) {
                    for (Property& p : o.properties)
                        if (SameName(p.name, d.function)) {
                            // Property accessors are found by the property's name alone; the
                            // record's state plays no part. An autovar property has neither
                            // accessor, so a record for it finds no target and is passed over.
                            std::optional<Function>& accessor = d.type == kDebugGetter ? p.getter : p.setter;
                            if (accessor) target = &*accessor;
                        }
                }
            }
            // A record of nothing in the file (Caprica writes some for natives) says nothing.
            if (!target || !target->lines.empty()) continue;
            // Line number i belongs to instruction i, so the two counts must agree. A function
            // that already has lines was skipped above, which lets the first record with lines for
            // it stand.
            if (d.lines.size() != target->code.size())
                Fail(offsets[i], "the debug record of " + d.object + "." + d.function + " gives " + std::to_string(d.lines.size()) +
                                     " line numbers for " + std::to_string(target->code.size()) + " instructions");
            target->lines = d.lines;
        }
    }

    // Not owned: the caller's buffer must outlive the Reader.
    const std::uint8_t* b_;
    std::size_t size_;
    // The next byte to read, from 0 to size_; equal to size_ once the file is used up.
    std::size_t at_ = 0;
    const std::vector<std::string>* strings_ = nullptr;
    // Bytes of text handed out by Ref so far, counting a string again at every use.
    std::size_t textSpent_ = 0;
};

}  // namespace

// Builds the message from the parts it was given and keeps those parts as well. For a.pex and
// offset 4 it reads "a.pex: offset 0x4: " and the reason; with kNoOffset, "a.pex: cannot be read"
// and the reason in brackets.
ReadError::ReadError(std::size_t offset, const std::string& reason, const std::string& path)
    : std::runtime_error((path.empty() ? "" : path + ": ") +
                         (offset == kNoOffset ? "cannot be read (" + reason + ")" : "offset " + Hex(offset) + ": " + reason)),
      offset_(offset), reason_(reason), path_(path) {}

// Does not check the range, so an opcode made from a raw number must be tested against
// kOpcodeCount first.
const OpcodeInfo& Info(Opcode op) { return kOpcodes[static_cast<std::size_t>(op)]; }

bool SameName(std::string_view a, std::string_view b) { return text::SameIgnoringCase(a, b); }

// An empty name is looked up like any other and finds the state stored without a name. The pointer
// leads into the states vector and is lost if that vector grows.
const State* Object::FindState(std::string_view stateName) const {
    for (const State& s : states)
        if (SameName(s.name, stateName)) return &s;
    return nullptr;
}

// Null means that either the state or the function is missing. It looks in the given state only
// and does not fall back to the unnamed one.
const Function* Object::FindFunction(std::string_view stateName, std::string_view functionName) const {
    const State* s = FindState(stateName);
    if (!s) return nullptr;
    for (const Function& fn : s->functions)
        if (SameName(fn.name, functionName)) return &fn;
    return nullptr;
}

const Property* Object::FindProperty(std::string_view propertyName) const {
    for (const Property& p : properties)
        if (SameName(p.name, propertyName)) return &p;
    return nullptr;
}

const Variable* Object::FindVariable(std::string_view variableName) const {
    for (const Variable& v : variables)
        if (SameName(v.name, variableName)) return &v;
    return nullptr;
}

// Strings and numbers are copied into the File, so the bytes are needed only during the call.
File Read(const std::uint8_t* bytes, std::size_t size) { return Reader(bytes, size).ReadAll(); }

File ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ReadError(ReadError::kNoOffset, "no such file, or no permission", path);
    // The extra parentheses round the first iterator keep the line from being parsed as the
    // declaration of a function.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw ReadError(ReadError::kNoOffset, "a read error", path);
    try {
        return Read(bytes);
    } catch (const ReadError& e) {
        // The reader knows no path, so the error is made anew with one. It uses reason() rather
        // than what(), whose text already holds the offset and would repeat it.
        throw ReadError(e.offset(), e.reason(), path);
    }
}

}  // namespace pexfile
