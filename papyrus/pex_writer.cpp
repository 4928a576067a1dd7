// Writes a native-only script as a compiled script file. The string table
// comes before the records that refer to it, so the records are written
// first into a buffer of their own while their texts are numbered.
#include "pex_writer.h"

#include <map>

namespace pex {

namespace {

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

class Bytes {
public:
    void U8(std::uint8_t v) { out_.push_back(v); }
    void U16(std::uint16_t v) { Big(v, 2); }
    void U32(std::uint32_t v) { Big(v, 4); }
    void U64(std::uint64_t v) { Big(v, 8); }
    void Append(const Bytes& other) { out_.insert(out_.end(), other.out_.begin(), other.out_.end()); }
    void Text(const std::string& s) {
        U16(static_cast<std::uint16_t>(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }
    std::size_t Size() const { return out_.size(); }
    std::vector<std::uint8_t> Take() { return std::move(out_); }

private:
    void Big(std::uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t> out_;
};

// Each distinct text once, numbered in the order first used.
class StringTable {
public:
    std::uint16_t Ref(const std::string& text, Location at) {
        if (text.size() > kLimit16)
            throw CompileError(at, "a text of " + std::to_string(text.size()) +
                                       " bytes: a compiled script holds texts of at most 65535 bytes");
        const auto [it, added] = index_.emplace(text, texts_.size());
        if (added) {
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

}  // namespace

std::vector<std::uint8_t> WritePex(const Script& script, const WriteOptions& options) {
    StringTable strings;
    Bytes records;  // everything after the string table
    auto ref = [&](Bytes& to, const std::string& text, Location at) { to.U16(strings.Ref(text, at)); };

    // Debug information with no function records: native functions have no
    // instructions, but the section carries the source's modification time.
    records.U8(1);
    records.U64(options.time);
    records.U16(0);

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
        object.U8((f.global ? kGlobalFlag : 0) | (f.native ? kNativeFlag : 0));
        object.U16(static_cast<std::uint16_t>(f.params.size()));
        for (const Parameter& p : f.params) {
            ref(object, p.name, p.at);
            ref(object, p.type, p.at);
        }
        object.U16(0);  // locals
        object.U16(0);  // instructions
    }
    const std::size_t size = object.Size() + 4;  // the size counts its own 4 bytes
    records.U32(static_cast<std::uint32_t>(size));
    records.Append(object);

    Bytes file;
    file.U32(kMagic);
    file.U8(kMajorVersion);
    file.U8(kMinorVersion);
    file.U16(kGameId);
    file.U64(options.time);
    file.Text(options.sourceName);
    file.Text(options.user);
    file.Text(options.machine);
    file.U16(static_cast<std::uint16_t>(strings.Texts().size()));
    for (const std::string& text : strings.Texts()) file.Text(text);
    file.Append(records);
    return file.Take();
}

}  // namespace pex
