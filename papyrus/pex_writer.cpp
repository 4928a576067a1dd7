// Writes a native-only script as a compiled script file. The string table
// comes before the records that refer to it, so the records are written
// first into a buffer of their own while their texts are numbered.
#include "pex_writer.h"

#include <cstring>
#include <map>

namespace pex {

namespace {

// Stored high byte first by U32, so a file begins with the bytes FA 57 C0 DE.
constexpr std::uint32_t kMagic = 0xFA57C0DE;
constexpr std::uint8_t kMajorVersion = 3;
constexpr std::uint8_t kMinorVersion = 2;
constexpr std::uint16_t kGameId = 1;
constexpr std::uint32_t kLimit16 = 0xFFFF;

// The editor's user-flag set; a script's flags are bits of the object's word.
constexpr std::uint8_t kHiddenBit = 0;
constexpr std::uint8_t kConditionalBit = 1;

constexpr std::uint8_t kGlobalFlag = 0x01;
constexpr std::uint8_t kNativeFlag = 0x02;

// An append-only buffer that writes numbers high byte first. Sections are built in separate Bytes
// objects and joined with Append, because counts, sizes and the string table must precede data
// that is known only later.
class Bytes {
public:
    void U8(std::uint8_t v) { out_.push_back(v); }
    void U16(std::uint16_t v) { Big(v, 2); }
    void U32(std::uint32_t v) { Big(v, 4); }
    void U64(std::uint64_t v) { Big(v, 8); }
    void Append(const Bytes& other) { out_.insert(out_.end(), other.out_.begin(), other.out_.end()); }
    // Writes a 16-bit length and then the raw bytes, with no terminator. The length must fit in 16
    // bits; for texts of the string table, StringTable::Ref enforces that.
    void Text(const std::string& s) {
        U16(static_cast<std::uint16_t>(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }
    std::size_t Size() const { return out_.size(); }
    // Moves the contents out, so it is the last call made on a buffer.
    std::vector<std::uint8_t> Take() { return std::move(out_); }

private:
    // Emits the lowest `bytes` bytes of v from the top down: U16(0x1234) pushes 0x12 (shift 8),
    // then 0x34 (shift 0).
    void Big(std::uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t> out_;
};

// Each distinct text once, numbered in the order first used.
class StringTable {
public:
    // Returns the number of the text, adding it on first use. Matching is exact, so texts that
    // differ only in case get separate numbers. `at` serves only to place an error.
    std::uint16_t Ref(const std::string& text, Location at) {
        if (text.size() > kLimit16)
            throw CompileError(at, "a text of " + std::to_string(text.size()) +
                                       " bytes: a compiled script holds texts of at most 65535 bytes");
        // The candidate number is the current table length, which is where push_back below will
        // put a new text. If the text is already known, emplace changes nothing and `it` leads to
        // its earlier number.
        const auto [it, added] = index_.emplace(text, texts_.size());
        if (added) {
            // Stops at 65535 texts, numbered 0 to 65534, so that the count in the header also fits
            // in 16 bits.
            if (texts_.size() == kLimit16)
                throw CompileError(at, "more than 65535 distinct names, types and doc strings: "
                                       "a compiled script cannot number them");
            texts_.push_back(text);
        }
        return static_cast<std::uint16_t>(it->second);
    }
    const std::vector<std::string>& Texts() const { return texts_; }

private:
    std::map<std::string, std::size_t> index_;
    std::vector<std::string> texts_;
};

// Writes a 16-bit count, throwing instead of letting a larger one wrap: 65536 would otherwise be
// stored as 0. `what` follows the number in the message, and the error carries a default location.
void Count(Bytes& to, std::size_t n, const char* what) {
    if (n > kLimit16)
        throw CompileError({}, std::to_string(n) + " " + what + ": a compiled script counts at most 65535");
    to.U16(static_cast<std::uint16_t>(n));
}

// The file's header and its string table, which every record refers to.
Bytes Header(const WriteOptions& options, const StringTable& strings) {
    Bytes file;
    file.U32(kMagic);
    file.U8(kMajorVersion);
    file.U8(kMinorVersion);
    file.U16(kGameId);
    file.U64(options.time);
    file.Text(options.sourceName);
    file.Text(options.user);
    file.Text(options.machine);
    // The cast loses nothing, since Ref never lets the table grow past 65535 texts.
    file.U16(static_cast<std::uint16_t>(strings.Texts().size()));
    for (const std::string& text : strings.Texts()) file.Text(text);
    return file;
}

}  // namespace

// Builds the records, with the object's fields in a nested buffer so that their size can go in
// front of them, then puts the header and the finished string table before everything. The single
// object has one state, which holds all the functions, and no variables or properties.
std::vector<std::uint8_t> WritePex(const Script& script, const WriteOptions& options) {
    StringTable strings;
    Bytes records;  // everything after the string table
    auto ref = [&](Bytes& to, const std::string& text, Location at) { to.U16(strings.Ref(text, at)); };

    // Debug information with no function records: native functions have no
    // instructions, but the section carries the source's modification time.
    records.U8(1);
    records.U64(options.time);
    records.U16(0);

    // Two user flags follow, each a name and a bit number. The bit numbers are the shifts used for
    // the object's flag word below.
    records.U16(2);
    ref(records, "hidden", script.at);
    records.U8(kHiddenBit);
    ref(records, "conditional", script.at);
    records.U8(kConditionalBit);

    records.U16(1);  // objects
    ref(records, script.name, script.at);
    Bytes object;  // the object's fields after its size
    ref(object, script.parent, script.at);
    ref(object, script.doc, script.docAt);
    // Hidden alone gives 1, conditional alone 2, both 3.
    const std::uint32_t userFlags = (script.hidden ? 1u << kHiddenBit : 0) | (script.conditional ? 1u << kConditionalBit : 0);
    object.U32(userFlags);
    ref(object, "", script.at);  // auto state
    object.U16(0);               // variables
    object.U16(0);               // properties
    object.U16(1);               // states
    ref(object, "", script.at);  // the default state
    // More functions than strings are impossible: each has its own name.
    object.U16(static_cast<std::uint16_t>(script.functions.size() > kLimit16 ? kLimit16 : script.functions.size()));
    for (const Function& f : script.functions) {
        ref(object, f.name, f.at);
        ref(object, f.returnType, f.at);
        ref(object, f.doc, f.docAt);
        object.U32(0);  // user flags
        // A global native function gets 0x01 | 0x02 = 3.
        object.U8((f.global ? kGlobalFlag : 0) | (f.native ? kNativeFlag : 0));
        object.U16(static_cast<std::uint16_t>(f.params.size()));
        for (const Parameter& p : f.params) {
            ref(object, p.name, p.at);
            ref(object, p.type, p.at);
        }
        object.U16(0);  // locals
        object.U16(0);  // instructions
    }
    // The object's name lies outside this size. Without functions the fields take 20 bytes, so 24
    // is written.
    const std::size_t size = object.Size() + 4;  // the size counts its own 4 bytes
    records.U32(static_cast<std::uint32_t>(size));
    records.Append(object);

    Bytes file = Header(options, strings);
    file.Append(records);
    return file.Take();
}

// Works as WritePex does, but for scripts with code: debug records, then user flags and the
// object, go into buffers that share one string table, and the header is made last. Errors carry a
// default location, as no source position is passed on.
std::vector<std::uint8_t> WriteCodePex(const CodeScript& script, const WriteOptions& options) {
    StringTable strings;
    const Location nowhere;
    auto ref = [&](Bytes& to, const std::string& text) { to.U16(strings.Ref(text, nowhere)); };
    // Writes the kind as one byte, then a payload whose width depends on it; None has no payload.
    // The enumerator's number itself goes into the file, so renumbering Value::Kind would change
    // the format.
    auto value = [&](Bytes& to, const Value& v) {
        to.U8(static_cast<std::uint8_t>(v.kind));
        switch (v.kind) {
            case Value::Kind::None: break;
            case Value::Kind::Identifier:
            case Value::Kind::String: ref(to, v.text); break;
            case Value::Kind::Int: to.U32(static_cast<std::uint32_t>(v.integer)); break;
            case Value::Kind::Float: {
                std::uint32_t bits;
                static_assert(sizeof bits == sizeof v.real);
                // Copies the bit pattern rather than converting the number: 1.0f is stored as 3F
                // 80 00 00, not as the integer 1.
                std::memcpy(&bits, &v.real, sizeof bits);
                to.U32(bits);
                break;
            }
            case Value::Kind::Bool: to.U8(v.boolean ? 1 : 0); break;
        }
    };
    // Writes everything of a function except its name. The caller writes the name for a state's
    // function; a property's accessor has none in its record.
    auto function = [&](Bytes& to, const CodeFunction& f) {
        ref(to, f.returnType);
        ref(to, f.doc);
        to.U32(f.userFlags);
        to.U8((f.global ? kGlobalFlag : 0) | (f.native ? kNativeFlag : 0));
        Count(to, f.params.size(), "parameters");
        for (const NamedType& p : f.params) ref(to, p.name), ref(to, p.type);
        Count(to, f.locals.size(), "locals in one function");
        for (const NamedType& l : f.locals) ref(to, l.name), ref(to, l.type);
        Count(to, f.code.size(), "instructions in one function");
        for (const Instruction& in : f.code) {
            to.U8(static_cast<std::uint8_t>(in.op));
            // No operand count is written, so a reader must know it from the opcode, and
            // `operands` must hold exactly what that opcode takes.
            for (const Value& v : in.operands) value(to, v);
            // A call's argument count is itself a tagged Int value, not a bare 16-bit count like
            // the others.
            if (in.call) {
                value(to, Value::Int(static_cast<std::int32_t>(in.arguments.size())));
                for (const Value& v : in.arguments) value(to, v);
            }
        }
    };

    // Debug records first in the file, but their texts are numbered in the
    // order the records are written here; the object's texts follow.
    Bytes debug;
    debug.U8(1);
    debug.U64(options.time);
    // Points into `script` instead of copying, which holds because the script outlives the list.
    struct Record {
        const std::string* state;
        const std::string* name;
        std::uint8_t type;
        const CodeFunction* f;
    };
    // Gathered before writing because the number of records comes first in the section.
    std::vector<Record> records;
    for (const CodeState& st : script.states)
        for (const CodeFunction& f : st.functions)
            if (f.debugRecord) records.push_back({&st.name, &f.name, 0, &f});
    // Accessors belong to no state. The records keep this string's address, so it must outlive the
    // loop.
    static const std::string kNoState;
    for (const CodeProperty& p : script.properties) {
        // Types 1 and 2 mark getter and setter, 0 above an ordinary function; an accessor is
        // listed under its property's name.
        if (p.getter && p.getter->debugRecord) records.push_back({&kNoState, &p.name, 1, &*p.getter});
        if (p.setter && p.setter->debugRecord) records.push_back({&kNoState, &p.name, 2, &*p.setter});
    }
    Count(debug, records.size(), "debug records");
    for (const Record& r : records) {
        ref(debug, script.name);
        ref(debug, *r.state);
        ref(debug, *r.name);
        debug.U8(r.type);
        Count(debug, r.f->code.size(), "instructions in one function");
        // One 16-bit line per instruction, in code order, clamped to the range: -1 becomes 0 and
        // 70000 becomes 65535.
        for (const Instruction& in : r.f->code) debug.U16(static_cast<std::uint16_t>(in.line < 0 ? 0 : in.line > 65535 ? 65535 : in.line));
    }

    Bytes records2;
    Count(records2, script.userFlagTable.size(), "user flags");
    for (const auto& [name, bit] : script.userFlagTable) {
        ref(records2, name);
        records2.U8(bit);
    }
    records2.U16(1);
    ref(records2, script.name);
    Bytes object;
    ref(object, script.parent);
    ref(object, script.doc);
    object.U32(script.userFlags);
    ref(object, script.autoState);
    Count(object, script.variables.size(), "variables");
    for (const CodeVariable& v : script.variables) {
        ref(object, v.name);
        ref(object, v.type);
        object.U32(v.userFlags);
        value(object, v.initial);
    }
    Count(object, script.properties.size(), "properties");
    for (const CodeProperty& p : script.properties) {
        ref(object, p.name);
        ref(object, p.type);
        ref(object, p.doc);
        object.U32(p.userFlags);
        object.U8(p.flags);
        // Bit 4 means a backing variable's name takes the place of the accessors, so with flags 7
        // only that name is written.
        if (p.flags & 4) ref(object, p.autoVar);
        else {
            if ((p.flags & 1) && p.getter) function(object, *p.getter);
            if ((p.flags & 2) && p.setter) function(object, *p.setter);
        }
    }
    Count(object, script.states.size(), "states");
    for (const CodeState& st : script.states) {
        ref(object, st.name);
        Count(object, st.functions.size(), "functions in one state");
        for (const CodeFunction& f : st.functions) {
            ref(object, f.name);
            function(object, f);
        }
    }
    // Counts these 4 bytes as well as the object's fields, but not the name written before them.
    records2.U32(static_cast<std::uint32_t>(object.Size() + 4));
    records2.Append(object);

    // Every text has its number by now, so the table is complete. The appends below set the file
    // order: debug section, then user flags and object.
    Bytes file = Header(options, strings);
    file.Append(debug);
    file.Append(records2);
    return file.Take();
}

}  // namespace pex
