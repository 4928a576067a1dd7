// Reads a compiled script file (.pex) of the 32-bit game into its fields,
// front to back, refusing anything malformed with the field and offset at
// fault. Written from the format's description, apart from the compiler, so
// that the tests hold the compiler's output against an independent reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pexread {

struct Parameter {
    std::string name;
    std::string type;
};

// An operand or initial value: kind 0 none, 1 identifier, 2 string, 3 int,
// 4 float, 5 bool.
struct Value {
    std::uint8_t kind = 0;
    std::string text;  // identifier or string
    std::int32_t integer = 0;
    float real = 0;
    bool boolean = false;
};

struct Instruction {
    std::uint8_t opcode = 0;
    std::vector<Value> operands;   // the fixed ones
    std::vector<Value> arguments;  // a call's, after its count
};

struct Function {
    std::string name;
    std::string returnType;
    std::string doc;
    std::uint32_t userFlags = 0;
    std::uint8_t flags = 0;  // bit 0 global, bit 1 native
    std::vector<Parameter> params;
    std::vector<Parameter> locals;
    std::vector<Instruction> code;
};

struct Variable {
    std::string name;
    std::string type;
    std::uint32_t userFlags = 0;
    Value initial;
};

struct Property {
    std::string name;
    std::string type;
    std::string doc;
    std::uint32_t userFlags = 0;
    std::uint8_t flags = 0;  // bit 0 read, bit 1 write, bit 2 autovar
    std::string autoVar;
    bool hasGetter = false, hasSetter = false;
    Function getter, setter;
};

struct State {
    std::string name;
    std::vector<Function> functions;
};

struct Object {
    std::string name;
    std::uint32_t size = 0;
    std::string parent;
    std::string doc;
    std::uint32_t userFlags = 0;
    std::string autoState;
    std::uint16_t variables = 0;   // counts, as the file gives them
    std::uint16_t properties = 0;
    std::vector<Variable> variableRecords;
    std::vector<Property> propertyRecords;
    std::vector<State> states;
};

struct UserFlag {
    std::string name;
    std::uint8_t bit = 0;
};

struct File {
    std::uint8_t major = 0, minor = 0;
    std::uint16_t gameId = 0;
    std::uint64_t compilationTime = 0;
    std::string sourceName, user, machine;
    std::vector<std::string> strings;
    bool hasDebugInfo = false;
    std::uint64_t modificationTime = 0;
    std::uint16_t debugFunctions = 0;
    struct DebugRecord {
        std::string object, state, function;
        std::uint8_t type = 0;
        std::vector<std::uint16_t> lines;
    };
    std::vector<DebugRecord> debugRecords;
    std::vector<UserFlag> userFlags;
    std::vector<Object> objects;
};

struct ReadResult {
    bool ok = false;
    std::string error;  // "<field> at offset <n>: <what is wrong>"
    File file;
};

// Reads every field of the file, code included: an opcode past 0x23, a value
// of an unknown kind, a call whose argument count is not an Int, or a jump
// outside its function is refused.
ReadResult ReadPex(const std::vector<std::uint8_t>& bytes);

// The opcode's mnemonic as the format's opcode table writes it ("iadd",
// "callmethod" ...), "?" past the table.
const char* Mnemonic(std::uint8_t opcode);

}  // namespace pexread
