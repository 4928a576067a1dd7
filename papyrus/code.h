// A compiled script with code, as the code generator builds it and the
// writer stores it: the object's variables, properties and states, each
// function with its locals and instructions, and the user-flag table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pex {

// An operand or initial value; kinds as the file numbers them.
struct Value {
    enum class Kind : std::uint8_t { None = 0, Identifier = 1, String = 2, Int = 3, Float = 4, Bool = 5 } kind = Kind::None;
    std::string text;
    std::int32_t integer = 0;
    float real = 0;
    bool boolean = false;

    static Value Ident(std::string name) { return {Kind::Identifier, std::move(name), 0, 0, false}; }
    static Value Int(std::int32_t v) { return {Kind::Int, "", v, 0, false}; }
};

// Opcodes 0x00-0x23 of the 32-bit game.
enum class Op : std::uint8_t {
    Nop, IAdd, FAdd, ISub, FSub, IMul, FMul, IDiv, FDiv, IMod, Not, INeg, FNeg, Assign, Cast,
    CmpEq, CmpLt, CmpLe, CmpGt, CmpGe, Jmp, JmpT, JmpF, CallMethod, CallParent, CallStatic,
    Return, StrCat, PropGet, PropSet, ArrayCreate, ArrayLength, ArrayGetElement,
    ArraySetElement, ArrayFindElement, ArrayRFindElement,
};

struct Instruction {
    Op op = Op::Nop;
    std::vector<Value> operands;
    bool call = false;               // callmethod, callparent, callstatic: arguments follow
    std::vector<Value> arguments;
    int line = 0;
};

struct NamedType {
    std::string name;
    std::string type;
};

struct CodeFunction {
    std::string name;
    std::string returnType;
    std::string doc;
    std::uint32_t userFlags = 0;
    bool global = false;
    bool native = false;
    std::vector<NamedType> params;
    std::vector<NamedType> locals;
    std::vector<Instruction> code;
    bool debugRecord = false;  // written with a line per instruction
};

struct CodeVariable {
    std::string name;
    std::string type;
    std::uint32_t userFlags = 0;
    Value initial;
};

struct CodeProperty {
    std::string name;
    std::string type;
    std::string doc;
    std::uint32_t userFlags = 0;
    std::uint8_t flags = 0;  // 1 read, 2 write, 4 autovar
    std::string autoVar;
    std::optional<CodeFunction> getter;
    std::optional<CodeFunction> setter;
};

struct CodeState {
    std::string name;
    std::vector<CodeFunction> functions;
};

struct CodeScript {
    std::string name;
    std::string parent;
    std::string doc;
    std::uint32_t userFlags = 0;
    std::string autoState;
    std::vector<CodeVariable> variables;
    std::vector<CodeProperty> properties;
    std::vector<CodeState> states;  // the empty state first
    std::vector<std::pair<std::string, std::uint8_t>> userFlagTable;
};

}  // namespace pex
