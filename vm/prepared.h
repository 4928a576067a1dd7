#pragma once
// A function made ready to run: each operand resolved to where its value
// lives, and the frame a call of it runs in.

#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"

namespace vm {

struct Operand {
    // Literal, Local and Member index a table of values (execute.cpp's bases).
    enum class Src : std::uint8_t { Literal, Local, Member, Self, State, Discard, Name, Unknown };
    Src src = Src::Literal;
    std::uint16_t index = 0;  // Literal: constant; Local: parameter or local; Member: instance variable
    Value literal;
    std::string name;  // identifiers as written
};

struct Prepared;

// What a call instruction last resolved to: for callstatic always the same
// function; for callmethod the same while the object's script and state are.
struct CallCache {
    const pexfile::Function* function = nullptr;
    const Class* owner = nullptr;
    const Prepared* prepared = nullptr;
    const Class* objectClass = nullptr;
    std::string state;
    bool tried = false;
};

struct Step {
    pexfile::Opcode op = pexfile::Opcode::Nop;
    std::vector<Operand> ops;
    std::vector<Operand> args;
    mutable CallCache cache;
};

struct Prepared {
    const pexfile::Function* source = nullptr;
    Type returnType;
    std::vector<Type> localTypes;  // parameters, then locals
    std::size_t params = 0;
    // Per parameter, the kind of argument that needs no conversion: Int or
    // Float for those types, None (every argument converts) for the others.
    std::vector<Value::Kind> exact;
    std::vector<Value> initial;    // the defaults of localTypes, by index
    // The values a call takes from the machine's local stack: the locals,
    // then the frame's scratch and discard slots.
    std::size_t FrameSize() const { return localTypes.size() + 2; }
    // Sets the locals after the parameters to their initial values.
    void Enter(Value* locals) const {
        for (std::size_t i = params; i < initial.size(); ++i) Assign(locals[i], initial[i]);
    }
    std::vector<Value> constants;  // the literals of the code
    std::vector<Step> code;
};

struct Frame {
    const Prepared* fn = nullptr;
    const Class* owner = nullptr;
    Instance* self = nullptr;
    Value* locals = nullptr;  // a window of the machine's local stack
    std::size_t ip = 0;
    Value* scratch = nullptr;  // self or ::State read as a value
    Value* discard = nullptr;
    std::size_t loopFrom = 0, loopTo = 0;  // the last backward jump taken: target and jump
    bool looped = false;
};

// Unwinds every frame of a run when a limit is reached.
struct Stop {
    Message message;
};

}  // namespace vm
