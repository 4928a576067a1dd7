// Reads a compiled script file (.pex) of the 32-bit game into a tree of its
// records: header, string table, debug info, user flags, and each object's
// variables, properties (with their accessors) and states with their
// functions, parameters, locals and code. Every name is resolved to its text.
//
// Everything is checked before the tree is handed out: each string index,
// count, value kind, operand kind, argument count and jump target, the
// object's size, and that no byte is left over. A malformed file is refused
// with a ReadError naming the byte offset and what was wrong there; the
// reader never reads outside the bytes it was given.
//
// What the reader does not check is what only a loader of several scripts
// can: that an identifier names a variable, a function or a class.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pexfile {

// A malformed file: what() is "offset 0x…: what was wrong", preceded by
// "path: " when the file was read from disk. A file that cannot be opened has
// no offset (kNoOffset): "path: cannot be read (…)".
class ReadError : public std::runtime_error {
public:
    static constexpr std::size_t kNoOffset = static_cast<std::size_t>(-1);
    ReadError(std::size_t offset, const std::string& reason, const std::string& path = {});
    std::size_t offset() const { return offset_; }
    const std::string& reason() const { return reason_; }
    const std::string& path() const { return path_; }

private:
    std::size_t offset_;
    std::string reason_;
    std::string path_;
};

// The kinds of value an instruction operand or a variable's initial value holds.
enum class ValueKind : std::uint8_t { None = 0, Identifier = 1, String = 2, Int = 3, Float = 4, Bool = 5 };

struct Value {
    ValueKind kind = ValueKind::None;
    std::string text;  // Identifier and String
    std::int32_t integer = 0;
    float real = 0;
    bool boolean = false;
};

// The 36 instructions of the 32-bit game.
enum class Opcode : std::uint8_t {
    Nop, IAdd, FAdd, ISub, FSub, IMul, FMul, IDiv, FDiv, IMod, Not, INeg, FNeg, Assign, Cast,
    CmpEq, CmpLt, CmpLe, CmpGt, CmpGe, Jmp, JmpT, JmpF, CallMethod, CallParent, CallStatic,
    Return, StrCat, PropGet, PropSet, ArrayCreate, ArrayLength, ArrayGetElement,
    ArraySetElement, ArrayFindElement, ArrayRFindElement,
};
constexpr std::uint8_t kOpcodeCount = 0x24;

// Each opcode's mnemonic and its fixed operands, one letter each:
//   S an identifier naming a variable, N an identifier used as a name,
//   I Int, F Float, u array size (a literal or an identifier),
//   A any value, Q any value (text expected), L an Int literal jump offset.
// The three calls take, after their fixed operands, an Int literal N and N
// argument values of any kind.
struct OpcodeInfo {
    const char* name;
    const char* operands;
    bool callArguments;
};
const OpcodeInfo& Info(Opcode op);

struct Instruction {
    Opcode op = Opcode::Nop;
    std::vector<Value> operands;   // the fixed operands, in file order
    std::vector<Value> arguments;  // a call's arguments
    std::size_t offset = 0;        // of the opcode byte in the file
};

struct NameType {
    std::string name;
    std::string type;  // "Int", "Float", "Bool", "String", a script name, or one of these with "[]"
};

constexpr std::uint8_t kGlobalFlag = 0x01;
constexpr std::uint8_t kNativeFlag = 0x02;

struct Function {
    std::string name;  // a property's getter and setter carry the property's name
    std::string returnType;
    std::string doc;
    std::uint32_t userFlags = 0;
    std::uint8_t flags = 0;  // kGlobalFlag, kNativeFlag
    std::vector<NameType> params;
    std::vector<NameType> locals;
    std::vector<Instruction> code;
    std::vector<std::uint16_t> lines;  // the source line of each instruction; empty without debug info
    std::size_t offset = 0;           // of the function record

    bool global() const { return (flags & kGlobalFlag) != 0; }
    bool native() const { return (flags & kNativeFlag) != 0; }
    // The source line of instruction `index`, 0 when the file does not say.
    std::uint16_t Line(std::size_t index) const { return index < lines.size() ? lines[index] : 0; }
};

struct Variable {
    std::string name;  // "::P_var" for auto property P's backing variable
    std::string type;
    std::uint32_t userFlags = 0;
    Value initial;  // None, String, Int, Float or Bool
};

constexpr std::uint8_t kPropertyRead = 0x01;
constexpr std::uint8_t kPropertyWrite = 0x02;
constexpr std::uint8_t kPropertyAutoVar = 0x04;

struct Property {
    std::string name;
    std::string type;
    std::string doc;
    std::uint32_t userFlags = 0;
    std::uint8_t flags = 0;  // kPropertyRead, kPropertyWrite, kPropertyAutoVar
    std::string autoVar;     // with kPropertyAutoVar: the variable holding the value
    std::optional<Function> getter;
    std::optional<Function> setter;
};

struct State {
    std::string name;  // "" is the empty state: functions declared outside any State block
    std::vector<Function> functions;
};

struct Object {
    std::string name;
    std::string parent;  // "" when the script extends nothing
    std::string doc;
    std::uint32_t userFlags = 0;
    std::string autoState;  // the state an instance starts in, "" for the empty state
    std::vector<Variable> variables;
    std::vector<Property> properties;
    std::vector<State> states;

    // Case-insensitive look-ups, nullptr when there is none.
    const State* FindState(std::string_view stateName) const;
    const Function* FindFunction(std::string_view stateName, std::string_view functionName) const;
    const Property* FindProperty(std::string_view propertyName) const;
    const Variable* FindVariable(std::string_view variableName) const;
};

// Debug record kinds: an ordinary function or event, a property's getter or setter.
constexpr std::uint8_t kDebugFunction = 0;
constexpr std::uint8_t kDebugGetter = 1;
constexpr std::uint8_t kDebugSetter = 2;

struct DebugFunction {
    std::string object;
    std::string state;
    std::string function;  // a property's name for its getter and setter
    std::uint8_t type = 0;
    std::vector<std::uint16_t> lines;
};

struct UserFlag {
    std::string name;
    std::uint8_t bit = 0;
};

struct File {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint16_t gameId = 0;
    std::uint64_t compilationTime = 0;
    std::string sourceName;
    std::string user;
    std::string machine;
    std::vector<std::string> strings;
    bool hasDebugInfo = false;
    std::uint64_t modificationTime = 0;
    std::vector<DebugFunction> debugFunctions;  // also attached to each function as its `lines`
    std::vector<UserFlag> userFlags;
    std::vector<Object> objects;
};

// Reads the bytes of a whole file. Throws ReadError.
File Read(const std::uint8_t* bytes, std::size_t size);
inline File Read(const std::vector<std::uint8_t>& bytes) { return Read(bytes.data(), bytes.size()); }

// Reads a file from disk. Throws ReadError; what() then begins with the path:
// "path: offset 0x…: what was wrong", or "path: cannot be read".
File ReadFile(const std::string& path);

// True when the two names are the same name in the language (ASCII case ignored).
bool SameName(std::string_view a, std::string_view b);

}  // namespace pexfile
