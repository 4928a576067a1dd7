// The .pex reader of the tests: every number big-endian, every name a
// 16-bit index into the string table, the object's size checked against the
// bytes it spans, no byte left over at the end.
#include "tests/support/pex_reader.h"

#include <stdexcept>

namespace pexread {

namespace {

struct Malformed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Cursor {
public:
    explicit Cursor(const std::vector<std::uint8_t>& bytes) : b_(bytes) {}

    std::uint64_t Number(int bytes, const std::string& field) {
        Need(static_cast<std::size_t>(bytes), field);
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | b_[at_++];
        return v;
    }
    std::uint8_t U8(const std::string& field) { return static_cast<std::uint8_t>(Number(1, field)); }
    std::uint16_t U16(const std::string& field) { return static_cast<std::uint16_t>(Number(2, field)); }
    std::uint32_t U32(const std::string& field) { return static_cast<std::uint32_t>(Number(4, field)); }
    std::uint64_t U64(const std::string& field) { return Number(8, field); }

    std::string Str(const std::string& field) {
        const std::size_t length = U16(field + " length");
        Need(length, field);
        std::string s(b_.begin() + static_cast<std::ptrdiff_t>(at_), b_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
        at_ += length;
        return s;
    }
    std::string Ref(const std::vector<std::string>& table, const std::string& field) {
        const std::size_t start = at_;
        const std::uint16_t index = U16(field);
        if (index >= table.size())
            Fail(field, start, "string index " + std::to_string(index) + " is past the table of " + std::to_string(table.size()));
        return table[index];
    }

    std::size_t Offset() const { return at_; }
    std::size_t Left() const { return b_.size() - at_; }

    [[noreturn]] static void Fail(const std::string& field, std::size_t offset, const std::string& what) {
        throw Malformed(field + " at offset " + std::to_string(offset) + ": " + what);
    }

private:
    void Need(std::size_t n, const std::string& field) {
        if (b_.size() - at_ < n)
            Fail(field, at_, "needs " + std::to_string(n) + " bytes, " + std::to_string(b_.size() - at_) + " are left");
    }
    const std::vector<std::uint8_t>& b_;
    std::size_t at_ = 0;
};

void None(Cursor& c, const std::string& field, const std::string& what) {
    const std::size_t at = c.Offset();
    const std::uint16_t n = c.U16(field);
    if (n != 0) Cursor::Fail(field, at, std::to_string(n) + " " + what + ": a native-only script has none");
}

Function ReadFunction(Cursor& c, const std::vector<std::string>& t, const std::string& where) {
    Function f;
    f.returnType = c.Ref(t, where + " return type");
    f.doc = c.Ref(t, where + " doc string");
    f.userFlags = c.U32(where + " user flags");
    f.flags = c.U8(where + " flags");
    const std::uint16_t params = c.U16(where + " parameter count");
    for (std::uint16_t i = 0; i < params; ++i) {
        const std::string p = where + " parameter " + std::to_string(i);
        Parameter param;
        param.name = c.Ref(t, p + " name");
        param.type = c.Ref(t, p + " type");
        f.params.push_back(param);
    }
    None(c, where + " local count", "locals");
    None(c, where + " instruction count", "instructions");
    return f;
}

File Read(Cursor& c) {
    File f;
    const std::uint32_t magic = c.U32("magic");
    if (magic != 0xFA57C0DE) Cursor::Fail("magic", 0, "not FA57C0DE");
    f.major = c.U8("major version");
    f.minor = c.U8("minor version");
    if (f.major != 3 || f.minor > 2) Cursor::Fail("version", 4, "not 3.0 to 3.2");
    f.gameId = c.U16("game id");
    if (f.gameId != 1) Cursor::Fail("game id", 6, "not 1");
    f.compilationTime = c.U64("compilation time");
    f.sourceName = c.Str("source file name");
    f.user = c.Str("user name");
    f.machine = c.Str("machine name");
    const std::uint16_t count = c.U16("string count");
    for (std::uint16_t i = 0; i < count; ++i) f.strings.push_back(c.Str("string " + std::to_string(i)));
    const auto& t = f.strings;

    f.hasDebugInfo = c.U8("debug flag") != 0;
    if (f.hasDebugInfo) {
        f.modificationTime = c.U64("modification time");
        f.debugFunctions = c.U16("debug function count");
        for (std::uint16_t i = 0; i < f.debugFunctions; ++i) {
            const std::string d = "debug function " + std::to_string(i);
            c.Ref(t, d + " object");
            c.Ref(t, d + " state");
            c.Ref(t, d + " function");
            c.U8(d + " type");
            const std::uint16_t lines = c.U16(d + " instruction count");
            for (std::uint16_t k = 0; k < lines; ++k) c.U16(d + " line number");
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
        const std::size_t sizeAt = c.Offset();
        o.size = c.U32(w + " size");
        o.parent = c.Ref(t, w + " parent class name");
        o.doc = c.Ref(t, w + " doc string");
        o.userFlags = c.U32(w + " user flags");
        o.autoState = c.Ref(t, w + " auto state name");
        None(c, w + " variable count", "variables");
        None(c, w + " property count", "properties");
        const std::uint16_t states = c.U16(w + " state count");
        for (std::uint16_t s = 0; s < states; ++s) {
            const std::string sw = w + " state " + std::to_string(s);
            State st;
            st.name = c.Ref(t, sw + " name");
            const std::uint16_t functions = c.U16(sw + " function count");
            for (std::uint16_t k = 0; k < functions; ++k) {
                const std::string fw = sw + " function " + std::to_string(k);
                const std::string name = c.Ref(t, fw + " name");
                Function fn = ReadFunction(c, t, fw + " (" + name + ")");
                fn.name = name;
                st.functions.push_back(fn);
            }
            o.states.push_back(st);
        }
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
