// The instruction loop: one switch over the 36 opcodes of a prepared
// function, with the language's conversions and the game's errors.
#include <cstring>
#include <limits>

#include "choices.h"
#include "machine.h"
#include "prepared.h"

namespace vm {

namespace {

using pexfile::Opcode;
using Src = Operand::Src;

const Value kNone;
const Type kNoType;
const Type kStringType = Type::Parse("String");

std::string OperandText(const Operand& o) {
    if (o.src != Src::Literal) return o.name;
    if (o.literal.kind == Value::Kind::String) return "\"" + o.literal.s + "\"";
    return Text(o.literal);
}

std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

void SetInt(Value* d, std::int32_t v) {
    if (d->kind == Value::Kind::Int) d->i = v;
    else *d = Value::Int(v);
}
void SetFloat(Value* d, float v) {
    if (d->kind == Value::Kind::Float) d->f = v;
    else *d = Value::Float(v);
}
void SetBool(Value* d, bool v) {
    if (d->kind == Value::Kind::Bool) d->b = v;
    else *d = Value::Bool(v);
}

}  // namespace

std::vector<Value> Machine::TakeVector() {
    if (pool_.empty()) return {};
    std::vector<Value> v = std::move(pool_.back());
    pool_.pop_back();
    return v;
}

void Machine::GiveVector(std::vector<Value>&& v) {
    v.clear();
    pool_.push_back(std::move(v));
}

Value Machine::Execute(const Prepared& fn, const Class& owner, Instance* self, std::vector<Value>& args) {
    Frame frame;
    frame.fn = &fn;
    frame.owner = &owner;
    frame.self = self;
    frame.locals = TakeVector();
    frame.locals.reserve(fn.localTypes.size());
    for (std::size_t i = 0; i < args.size(); ++i) frame.locals.push_back(std::move(args[i]));
    for (std::size_t i = args.size(); i < fn.localTypes.size(); ++i) frame.locals.push_back(DefaultOf(fn.localTypes[i]));
    frames_.push_back(&frame);
    struct Pop {
        Machine& machine;
        Frame& frame;
        ~Pop() {
            machine.frames_.pop_back();
            machine.GiveVector(std::move(frame.locals));
        }
    } pop{*this, frame};

    // Literals, locals and the object's variables, by Operand::Src. A
    // function that reads variables always runs on an object: Global ones
    // resolve none (Prepare), and only Global ones run without.
    Value* const bases[3] = {const_cast<Value*>(fn.constants.data()), frame.locals.data(),
                             self ? self->variables.data() : nullptr};
    auto slowRead = [&](const Operand& o) -> const Value& {
        switch (o.src) {
        case Src::Self: frame.scratch = Value::Object(self); return frame.scratch;
        case Src::State:
            if (!self) return kNone;
            frame.scratch = Value::String(self->state);
            return frame.scratch;
        case Src::Discard: return frame.discard;
        default: break;
        }
        Error("Variable " + o.name + " not found");
        return kNone;
    };
    auto read = [&](const Operand& o) -> const Value& {
        if (o.src <= Src::Member) return bases[static_cast<int>(o.src)][o.index];
        return slowRead(o);
    };
    auto destType = [&](const Operand& o) -> const Type& {
        switch (o.src) {
        case Src::Local: return fn.localTypes[o.index];
        case Src::Member: return self->cls->variableTypes[o.index];
        case Src::State: return kStringType;
        default: return kNoType;
        }
    };
    // Where a result goes; null for ::State and names that are no variable.
    auto slot = [&](const Operand& o) -> Value* {
        if (o.src == Src::Local || o.src == Src::Member) return &bases[static_cast<int>(o.src)][o.index];
        if (o.src == Src::Discard) return &frame.discard;
        return nullptr;
    };
    auto write = [&](const Operand& o, Value v) {
        if (v.IsNone()) {
            const Type& t = destType(o);
            if (!t.array && t.base != Type::Base::Object && t.base != Type::Base::None) {
                Warning("Assigning None to a non-object variable named \"" + o.name + "\"");
                v = DefaultOf(t);
            }
        }
        if (o.src == Src::State) {
            if (self) self->state = Text(v);
            return;
        }
        if (Value* d = slot(o)) *d = std::move(v);
        else Error("Variable " + o.name + " not found");
    };
    auto intOf = [&](const Operand& o) -> std::int32_t {
        const Value& v = read(o);
        return v.kind == Value::Kind::Int ? v.i : Cast(v, Type::Parse("Int"), nullptr).i;
    };
    auto floatOf = [&](const Operand& o) -> float {
        const Value& v = read(o);
        if (v.kind == Value::Kind::Float) return v.f;
        if (v.kind == Value::Kind::Int) return static_cast<float>(v.i);
        return Cast(v, Type::Parse("Float"), nullptr).f;
    };
    auto intResult = [&](const Operand& o, std::int32_t v) {
        if (Value* d = slot(o)) SetInt(d, v);
        else write(o, Value::Int(v));
    };
    auto floatResult = [&](const Operand& o, float v) {
        if (Value* d = slot(o)) SetFloat(d, v);
        else write(o, Value::Float(v));
    };
    auto boolResult = [&](const Operand& o, bool v) {
        if (Value* d = slot(o)) SetBool(d, v);
        else write(o, Value::Bool(v));
    };
    struct Arguments {
        Machine& machine;
        std::vector<Value> values;
        ~Arguments() { machine.GiveVector(std::move(values)); }
    };
    auto arguments = [&](const Step& s, Arguments& out) {
        out.values = TakeVector();
        for (const Operand& a : s.args) out.values.push_back(read(a));
    };
    auto arrayOf = [&](const Operand& o) -> Array* {
        const Value& v = read(o);
        return v.kind == Value::Kind::Array ? v.array.get() : nullptr;
    };

    const std::vector<Step>& code = fn.code;
    while (frame.ip < code.size()) {
        const Step& s = code[frame.ip];
        if (++steps_ > limits_.instructions) {
            std::string why = "the instruction limit of " + std::to_string(limits_.instructions) + " was reached";
            if (frame.looped)
                why += ": the loop of " + owner.name + "." + fn.source->name + "() from line " +
                       std::to_string(fn.source->Line(frame.loopFrom)) + " to line " +
                       std::to_string(fn.source->Line(frame.loopTo)) + " did not end";
            Halt(why);
        }
        if (trace_) {
            std::string text = pexfile::Info(s.op).name;
            for (const Operand& o : s.ops) text += " " + OperandText(o);
            for (const Operand& o : s.args) text += " " + OperandText(o);
            Send(Message::Kind::Step, text);
        }
        std::size_t next = frame.ip + 1;
        switch (s.op) {
        case Opcode::Nop: break;
        case Opcode::IAdd: intResult(s.ops[0], Wrap(std::int64_t(intOf(s.ops[1])) + intOf(s.ops[2]))); break;
        case Opcode::ISub: intResult(s.ops[0], Wrap(std::int64_t(intOf(s.ops[1])) - intOf(s.ops[2]))); break;
        case Opcode::IMul: intResult(s.ops[0], Wrap(std::int64_t(intOf(s.ops[1])) * intOf(s.ops[2]))); break;
        case Opcode::IDiv:
        case Opcode::IMod: {
            const std::int32_t a = intOf(s.ops[1]), b = intOf(s.ops[2]);
            if (b == 0) {
                Error("Divide by zero");  // kChoices: the destination keeps its value
                break;
            }
            if (a == std::numeric_limits<std::int32_t>::min() && b == -1)
                intResult(s.ops[0], s.op == Opcode::IDiv ? a : 0);
            else
                intResult(s.ops[0], s.op == Opcode::IDiv ? a / b : a % b);
            break;
        }
        case Opcode::FAdd: floatResult(s.ops[0], floatOf(s.ops[1]) + floatOf(s.ops[2])); break;
        case Opcode::FSub: floatResult(s.ops[0], floatOf(s.ops[1]) - floatOf(s.ops[2])); break;
        case Opcode::FMul: floatResult(s.ops[0], floatOf(s.ops[1]) * floatOf(s.ops[2])); break;
        case Opcode::FDiv: {
            const float a = floatOf(s.ops[1]), b = floatOf(s.ops[2]);
            if (b == 0.0f) Error("Divide by zero");
            else floatResult(s.ops[0], a / b);
            break;
        }
        case Opcode::Not: boolResult(s.ops[0], !Truth(read(s.ops[1]))); break;
        case Opcode::INeg: intResult(s.ops[0], Wrap(-std::int64_t(intOf(s.ops[1])))); break;
        case Opcode::FNeg: floatResult(s.ops[0], -floatOf(s.ops[1])); break;
        case Opcode::Assign: {
            const Value& v = read(s.ops[1]);
            Value* d = slot(s.ops[0]);
            if (d && !v.IsNone()) {
                if (d != &v) *d = v;
            } else {
                write(s.ops[0], v);
            }
            break;
        }
        case Opcode::Cast: {
            const Value& v = read(s.ops[1]);
            const Type& t = destType(s.ops[0]);
            if (v.kind == Value::Kind::Int && t.base == Type::Base::Float && !t.array) {
                floatResult(s.ops[0], static_cast<float>(v.i));
                break;
            }
            bool ok = true;
            Value converted = Cast(v, t, &ok);
            if (!ok) Error("Cannot cast from " + Text(v) + " to " + t.Text());
            if (v.IsNone() || !ok) {  // None casts to a type's default without the warning
                if (Value* d = slot(s.ops[0])) *d = std::move(converted);
                else write(s.ops[0], std::move(converted));
            } else {
                write(s.ops[0], std::move(converted));
            }
            break;
        }
        case Opcode::CmpEq: boolResult(s.ops[0], Equal(read(s.ops[1]), read(s.ops[2]))); break;
        case Opcode::CmpLt: boolResult(s.ops[0], Compare(read(s.ops[1]), read(s.ops[2])) < 0); break;
        case Opcode::CmpLe: boolResult(s.ops[0], Compare(read(s.ops[1]), read(s.ops[2])) <= 0); break;
        case Opcode::CmpGt: boolResult(s.ops[0], Compare(read(s.ops[1]), read(s.ops[2])) > 0); break;
        case Opcode::CmpGe: boolResult(s.ops[0], Compare(read(s.ops[1]), read(s.ops[2])) >= 0); break;
        case Opcode::Jmp:
        case Opcode::JmpT:
        case Opcode::JmpF: {
            const Operand& offset = s.ops.back();
            bool take = true;
            if (s.op == Opcode::JmpT) take = Truth(read(s.ops[0]));
            if (s.op == Opcode::JmpF) take = !Truth(read(s.ops[0]));
            if (!take) break;
            next = static_cast<std::size_t>(static_cast<std::int64_t>(frame.ip) + offset.literal.i);
            if (next <= frame.ip) {
                frame.looped = true;
                frame.loopFrom = next;
                frame.loopTo = frame.ip;
            }
            break;
        }
        case Opcode::CallMethod: {
            const Value& target = read(s.ops[1]);
            Instance* object = target.kind == Value::Kind::Object ? target.object : nullptr;
            Arguments passed{*this, {}};
            arguments(s, passed);
            if (!target.IsNone() && !object) {
                Error("Cannot call " + s.ops[0].name + "() on " + Text(target) + ", which is no object");
                write(s.ops[2], DefaultOf(destType(s.ops[2])));
                break;
            }
            CallCache& c = s.cache;
            if (object && c.function && c.objectClass == object->cls && c.state == object->state) {
                write(s.ops[2], Invoke({c.function, c.owner}, object, passed.values, destType(s.ops[2]), &c.prepared));
                break;
            }
            if (object) {
                const Found found = FindMethod(object->cls, object->state, s.ops[0].name);
                if (found.function && !found.function->native()) {
                    c = CallCache{found.function, found.owner, nullptr, object->cls, object->state, true};
                    write(s.ops[2], Invoke(found, object, passed.values, destType(s.ops[2]), &c.prepared));
                    break;
                }
            }
            Value result = CallMethod(object, s.ops[0].name, passed.values, destType(s.ops[2]),
                                      object ? object->cls : nullptr);
            write(s.ops[2], std::move(result));
            break;
        }
        case Opcode::CallParent: {
            Arguments passed{*this, {}};
            arguments(s, passed);
            if (!self || !owner.parent) {
                Error("Cannot call " + s.ops[0].name + "() on the parent of " + owner.name + ", which has none");
                write(s.ops[1], DefaultOf(destType(s.ops[1])));
                break;
            }
            write(s.ops[1], CallMethod(self, s.ops[0].name, passed.values, destType(s.ops[1]), owner.parent));
            break;
        }
        case Opcode::CallStatic: {
            Arguments passed{*this, {}};
            arguments(s, passed);
            CallCache& c = s.cache;
            if (!c.tried) {
                c.tried = true;
                const Class* cls = FindClass(s.ops[0].name);
                const pexfile::Function* f = cls && cls->object ? cls->object->FindFunction("", s.ops[1].name) : nullptr;
                if (f && f->global() && !f->native()) {
                    c.function = f;
                    c.owner = cls;
                }
            }
            if (c.function)
                write(s.ops[2], Invoke({c.function, c.owner}, nullptr, passed.values, destType(s.ops[2]), &c.prepared));
            else
                write(s.ops[2], CallGlobal(s.ops[0].name, s.ops[1].name, passed.values, destType(s.ops[2])));
            break;
        }
        case Opcode::Return: {
            const Value& v = read(s.ops[0]);
            if (fn.returnType.base == Type::Base::None && !fn.returnType.array) return {};
            return Cast(v, fn.returnType, nullptr);
        }
        case Opcode::StrCat: {
            std::string text = Text(read(s.ops[1]));
            text += Text(read(s.ops[2]));
            if (text.size() > limits_.stringSize)
                Halt("the string size limit of " + std::to_string(limits_.stringSize) + " bytes was reached");
            write(s.ops[0], Value::String(std::move(text)));
            break;
        }
        case Opcode::PropGet: {
            const Value& target = read(s.ops[1]);
            Value v;
            if (GetPropertyOf(target.kind == Value::Kind::Object ? target.object : nullptr, s.ops[0].name, v))
                write(s.ops[2], std::move(v));
            else
                write(s.ops[2], DefaultOf(destType(s.ops[2])));
            break;
        }
        case Opcode::PropSet: {
            const Value& target = read(s.ops[1]);
            SetPropertyOf(target.kind == Value::Kind::Object ? target.object : nullptr, s.ops[0].name, read(s.ops[2]));
            break;
        }
        case Opcode::ArrayCreate: {
            const Type& t = destType(s.ops[0]);
            const std::int32_t n = intOf(s.ops[1]);
            if (!t.array) {
                Error("Cannot create an array in " + s.ops[0].name + ", which is of type " + t.Text());
                break;
            }
            if (n < kMinArraySize || static_cast<std::size_t>(n) > limits_.arraySize) {
                Error("Cannot create an array of size " + std::to_string(n) + " (1 to " +
                      std::to_string(limits_.arraySize) + ")");
                write(s.ops[0], {});
                break;
            }
            auto a = std::make_shared<Array>();
            a->element = t.Element();
            a->items.assign(static_cast<std::size_t>(n), DefaultOf(a->element));
            write(s.ops[0], Value::Of(std::move(a)));
            break;
        }
        case Opcode::ArrayLength: {
            const Array* a = arrayOf(s.ops[1]);
            intResult(s.ops[0], a ? static_cast<std::int32_t>(a->items.size()) : 0);
            break;
        }
        case Opcode::ArrayGetElement: {
            const Array* a = arrayOf(s.ops[1]);
            const std::int32_t index = intOf(s.ops[2]);
            if (!a) {
                Error("Cannot read element " + std::to_string(index) + " of " + s.ops[1].name + ", which is None");
                write(s.ops[0], DefaultOf(destType(s.ops[0])));
            } else if (index < 0 || static_cast<std::size_t>(index) >= a->items.size()) {
                Error("Array index " + std::to_string(index) + " is out of range (0-" +
                      std::to_string(static_cast<std::int64_t>(a->items.size()) - 1) + ")");
                write(s.ops[0], DefaultOf(a->element));
            } else if (Value* d = slot(s.ops[0]); d && s.ops[0].src == Src::Local &&
                                                  a->items[static_cast<std::size_t>(index)].kind == Value::Kind::Int) {
                SetInt(d, a->items[static_cast<std::size_t>(index)].i);
            } else {
                write(s.ops[0], a->items[static_cast<std::size_t>(index)]);
            }
            break;
        }
        case Opcode::ArraySetElement: {
            Array* a = arrayOf(s.ops[0]);
            const std::int32_t index = intOf(s.ops[1]);
            if (!a) {
                Error("Cannot set element " + std::to_string(index) + " of " + s.ops[0].name + ", which is None");
            } else if (index < 0 || static_cast<std::size_t>(index) >= a->items.size()) {
                Error("Array index " + std::to_string(index) + " is out of range (0-" +
                      std::to_string(static_cast<std::int64_t>(a->items.size()) - 1) + ")");
            } else {
                a->items[static_cast<std::size_t>(index)] = Cast(read(s.ops[2]), a->element, nullptr);
            }
            break;
        }
        case Opcode::ArrayFindElement:
        case Opcode::ArrayRFindElement: {
            const Array* a = arrayOf(s.ops[0]);
            const Value& wanted = read(s.ops[2]);
            std::int32_t start = intOf(s.ops[3]);
            const bool backward = s.op == Opcode::ArrayRFindElement;
            std::int32_t found = -1;
            if (!a) {
                Error("Variable " + s.ops[0].name + " isn't an array and cannot be searched");
            } else if (!a->items.empty()) {
                const auto last = static_cast<std::int32_t>(a->items.size()) - 1;
                if (backward && start == -1) start = last;
                if (start < 0 || start > last) {
                    Error("Array start index " + std::to_string(start) + " is out of range (" +
                          (backward ? "-1" : "0") + "-" + std::to_string(last) + ")");
                } else if (backward) {
                    for (std::int32_t i = start; i >= 0 && found < 0; --i)
                        if (Equal(a->items[static_cast<std::size_t>(i)], wanted)) found = i;
                } else {
                    for (std::int32_t i = start; i <= last && found < 0; ++i)
                        if (Equal(a->items[static_cast<std::size_t>(i)], wanted)) found = i;
                }
            }
            intResult(s.ops[1], found);
            break;
        }
        }
        frame.ip = next;
    }
    return {};
}

}  // namespace vm
