// The instruction loop: one switch over the 36 opcodes of a prepared
// function, with the language's conversions and the game's errors.
#include <algorithm>
#include <cstring>
#include <limits>

#include "choices.h"
#include "machine.h"
#include "prepared.h"

namespace vm {

namespace {

using pexfile::Opcode;
using Src = Operand::Src;

// Reads return references, so a read that finds nothing needs a lasting None to refer to.
const Value kNone;
// Stands in as the destination type where none is declared: for the discard slot and for names
// that are no variable. Write then stores a None there without a warning.
const Type kNoType;
// Parsed once at start-up, so that conversions inside the loop need not parse a type name again.
const Type kStringType = Type::Parse("String");
const Type kIntType = Type::Parse("Int");
const Type kFloatType = Type::Parse("Float");

// The text of an operand for the trace. A variable shows its name and not its current value; a
// String literal gets quotes, so that it can be told from a name.
std::string OperandText(const Operand& o) {
    if (o.src != Src::Literal) return o.name;
    if (o.literal.kind == Value::Kind::String) return "\"" + o.literal.s + "\"";
    return Text(o.literal);
}

// Keeps the low 32 bits. Callers compute in 64 bits first, as overflow of a signed 32-bit number
// is undefined in C++: 2147483647 + 1 becomes 2147483648 there and -2147483648 here.
std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// A slot that already holds an Int just gets the new number. Otherwise the whole Value is
// replaced, which also lets go of a string or array it held. SetFloat and SetBool do the same for
// their kinds.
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

// The operands of one running function: reads, writes and the fast paths
// for the kinds compiled code uses.
struct Executor {
    // The references point into the Execute call that builds this object, so an Executor must not
    // outlive that call.
    Machine& machine;
    Frame& frame;
    const Prepared& fn;
    const Class& owner;
    // Null while a Global function runs.
    Instance* self;
    // Literals, locals and the object's variables, by Operand::Src. A
    // function that reads variables always runs on an object: Global ones
    // resolve none (Prepare), and only Global ones run without.
    Value* bases[3];

    const Value& SlowRead(const Operand& o);
    // The comparison relies on Literal, Local and Member being the first values of Src, in the
    // order of bases. For the other sources the reference may be to frame.scratch, which the next
    // read of Self or State overwrites, so it should be used or copied before then.
    const Value& Read(const Operand& o) {
        if (o.src <= Src::Member) return bases[static_cast<int>(o.src)][o.index];
        return SlowRead(o);
    }
    // The declared type of a destination decides how Cast converts, which default replaces a None
    // and what elements a new array gets.
    const Type& DestType(const Operand& o) const {
        switch (o.src) {
        case Src::Local: return fn.localTypes[o.index];
        case Src::Member: return self->cls->variableTypes[o.index];
        case Src::State: return kStringType;
        default: return kNoType;
        }
    }
    // Where a result goes; null for ::State and names that are no variable.
    Value* Slot(const Operand& o) {
        // Literals get no slot, so constants shared by later runs of the function cannot be
        // written through here. ::State gets none either, because Write has to turn the value into
        // text first.
        if (o.src == Src::Local || o.src == Src::Member) return &bases[static_cast<int>(o.src)][o.index];
        if (o.src == Src::Discard) return frame.discard;
        return nullptr;
    }
    void Write(const Operand& o, Value v);
    static std::int32_t SlowInt(const Value& v);
    static float SlowFloat(const Value& v);
    // An Int is taken as it stands and other kinds go through Cast, so callers need not check what
    // a variable holds.
    std::int32_t IntOf(const Operand& o) {
        const Value& v = o.src <= Src::Member ? bases[static_cast<int>(o.src)][o.index] : SlowRead(o);
        return v.kind == Value::Kind::Int ? v.i : SlowInt(v);
    }
    float FloatOf(const Operand& o) {
        const Value& v = o.src <= Src::Member ? bases[static_cast<int>(o.src)][o.index] : SlowRead(o);
        if (v.kind == Value::Kind::Float) return v.f;
        if (v.kind == Value::Kind::Int) return static_cast<float>(v.i);
        return SlowFloat(v);
    }
    // Writes in place where there is a slot and leaves the rest to Write, which stores ::State or
    // logs an unknown name. The Float and Bool versions work alike.
    void IntResult(const Operand& o, std::int32_t v) {
        if (Value* d = Slot(o)) SetInt(d, v);
        else Write(o, Value::Int(v));
    }
    void FloatResult(const Operand& o, float v) {
        if (Value* d = Slot(o)) SetFloat(d, v);
        else Write(o, Value::Float(v));
    }
    void BoolResult(const Operand& o, bool v) {
        if (Value* d = Slot(o)) SetBool(d, v);
        else Write(o, Value::Bool(v));
    }
    // Null for None and for other kinds, which callers treat alike. The pointer does not own the
    // array: it is good only while a variable or another Value still holds it.
    Array* ArrayOf(const Operand& o) {
        const Value& v = Read(o);
        return v.kind == Value::Kind::Array ? v.array.get() : nullptr;
    }
    // A call's arguments, in a vector of the machine's pool given back after the call.
    struct Arguments {
        Machine& machine;
        std::vector<Value> values;
        ~Arguments() {
            // Being in a destructor, this runs also when the call ends in an exception. A vector
            // without storage is not worth pooling and is dropped.
            if (values.capacity()) machine.GiveVector(std::move(values));
        }
    };
    void Collect(const Step& s, std::vector<Value>& out) {
        out = machine.TakeVector();
        for (const Operand& a : s.args) out.push_back(Read(a));
    }
    // A result that moves into its destination.
    void Store(const Operand& o, Value&& v) {
        // A None goes to Write, since that is where the warning and the type's default are
        // handled. Plain values are assigned, and others are moved so that a long string or an
        // array is not copied.
        Value* d = Slot(o);
        if (d && v.Plain() && d->Plain() && !v.IsNone()) Assign(*d, v);
        else if (d && !v.IsNone()) *d = std::move(v);
        else Write(o, std::move(v));
    }
    void CallCached(const Step& s, CallCache& c, Instance* object, const Operand& dest);
    // The rare events of the loop, out of it.
    [[noreturn]] void OutOfInstructions() const;
    void TraceStep(const Step& s) const;
    // The opcodes of calls, strings, properties and searches, out of the loop.
    void OpCallMethod(const Step& s);
    void OpCallParent(const Step& s);
    void OpCallStatic(const Step& s);
    void OpStrCat(const Step& s);
    void OpPropGet(const Step& s);
    void OpPropSet(const Step& s);
    void OpArrayCreate(const Step& s);
    void OpArrayFindElement(const Step& s);
};

// Names the loop of the latest backward jump, which the Jmp case notes in the frame. Without such
// a jump in this function the message gives the limit alone, for instance when the budget went on
// calls.
void Executor::OutOfInstructions() const {
    std::string why = "the instruction limit of " + std::to_string(machine.limits_.instructions) + " was reached";
    if (frame.looped)
        why += ": the loop of " + owner.name + "." + fn.source->name + "() from line " +
               std::to_string(fn.source->Line(frame.loopFrom)) + " to line " + std::to_string(fn.source->Line(frame.loopTo)) +
               " did not end";
    machine.Halt(why);
}

void Executor::TraceStep(const Step& s) const {
    std::string text = pexfile::Info(s.op).name;
    for (const Operand& o : s.ops) text += " " + OperandText(o);
    for (const Operand& o : s.args) text += " " + OperandText(o);
    machine.Send(Message::Kind::Step, text);
}

std::int32_t Executor::SlowInt(const Value& v) { return Cast(v, kIntType, nullptr).i; }
float Executor::SlowFloat(const Value& v) { return Cast(v, kFloatType, nullptr).f; }

const Value& Executor::SlowRead(const Operand& o) {
    switch (o.src) {
    // Self has no stored Value to refer to, so one is made in the frame's scratch slot.
    case Src::Self: *frame.scratch = Value::Object(self); return *frame.scratch;
    case Src::State:
        if (!self) return kNone;
        *frame.scratch = Value::String(self->state);
        // The state name is copied into the scratch slot, so a later change of state does not
        // alter the value already read.
        return *frame.scratch;
    // Reading the discard slot gives what this run last put there, or None, as Execute clears it
    // on entry.
    case Src::Discard: return *frame.discard;
    default: break;
    }
    // An unknown name is logged and reads as None, and the function carries on.
    machine.Error("Variable " + o.name + " not found");
    return kNone;
}

// Takes the value by copy, so it may come from the very slot being written or from the scratch
// slot.
void Executor::Write(const Operand& o, Value v) {
    if (v.IsNone()) {
        const Type& t = DestType(o);
        // Arrays and objects can hold None and keep it. Other declared types get the warning and
        // their default, so a None written to an Int variable stores 0.
        if (!t.array && t.base != Type::Base::Object && t.base != Type::Base::None) {
            machine.Warning("Assigning None to a non-object variable named \"" + o.name + "\"");
            v = DefaultOf(t);
        }
    }
    if (o.src == Src::State) {
        // Sets the name of the state and nothing more; no state events are sent from here. Without
        // an object the value is dropped.
        if (self) self->state = Text(v);
        return;
    }
    if (Value* d = Slot(o)) *d = std::move(v);
    else machine.Error("Variable " + o.name + " not found");
}

// A call of the compiled function a call site resolved: the arguments are
// read straight into the callee's locals, in the order and with the errors
// of Machine::Invoke.
void Executor::CallCached(const Step& s, CallCache& c, Instance* object, const Operand& dest) {
    const pexfile::Function& f = *c.function;
    // The short way below pairs arguments with parameters one to one. Any other count goes to
    // Invoke, which also fills c.prepared for later calls.
    if (s.args.size() != f.params.size()) {
        Arguments passed{machine, {}};
        Collect(s, passed.values);
        Store(dest, machine.Invoke({c.function, c.owner}, object, passed.values, DestType(dest), &c.prepared));
        return;
    }
    // Prepared on the first call through this site and kept in the cache, so later calls skip the
    // work.
    if (!c.prepared) c.prepared = &machine.Prepare(f, *c.owner, f.global());
    const Prepared& p = *c.prepared;
    // The callee's values get a window of their own on the machine's value stack. Taking one must
    // not move the caller's locals, which are still read below; NextBlock sees to that by adding
    // blocks and not enlarging one in use.
    Machine::Window locals(machine, p.FrameSize());
    const std::size_t n = s.args.size();
    // Parameters are the first locals of the callee, so argument i lands in local i.
    for (std::size_t i = 0; i < n; ++i) Assign(locals.values[i], Read(s.args[i]));
    if (machine.frames_.size() >= machine.limits_.callDepth) machine.CheckDepth(f, *c.owner);
    // p.exact[i] is the kind that can stay as it is. Others are converted to the parameter's type,
    // such as an Int passed for a Float.
    for (std::size_t i = 0; i < n; ++i)
        if (locals.values[i].kind != p.exact[i]) machine.Convert(f, i, p.localTypes[i], locals.values[i]);
    p.Enter(locals.values);
    Store(dest, machine.Execute(p, *c.owner, f.global() ? nullptr : object, locals.values));
}

// Operands are the name, the target and the destination. A call site remembers the compiled
// function it found, together with the object's class and state. Both must match again, because
// the same name can lead to another function in another state or class; after a change of state
// the lookup is done anew.
void Executor::OpCallMethod(const Step& s) {
    const Value& target = Read(s.ops[1]);
    // Taken before the arguments are read, as target may refer to the scratch slot, which reading
    // them can overwrite.
    Instance* object = target.kind == Value::Kind::Object ? target.object : nullptr;
    CallCache& c = s.cache;
    if (object && c.function && c.objectClass == object->cls && c.state == object->state) {
        CallCached(s, c, object, s.ops[2]);
        return;
    }
    Arguments passed{machine, {}};
    Collect(s, passed.values);
    // A number or string as target ends here with an error and a default result. None goes on,
    // with a null object, to CallMethod.
    if (!target.IsNone() && !object) {
        machine.Error("Cannot call " + s.ops[0].name + "() on " + Text(target) + ", which is no object");
        Write(s.ops[2], DefaultOf(DestType(s.ops[2])));
        return;
    }
    if (object) {
        const Machine::Found found = machine.FindMethod(object->cls, object->state, s.ops[0].name);
        if (found.function && !found.function->native()) {
            // The prepared pointer starts as null and Invoke fills it in, so the next call with
            // this class and state takes the short way.
            c = CallCache{found.function, found.owner, nullptr, object->cls, object->state, true};
            Store(s.ops[2], machine.Invoke(found, object, passed.values, DestType(s.ops[2]), &c.prepared));
            return;
        }
    }
    // Natives and names not found come here and are not cached, so they are looked up at each
    // call.
    Value result = machine.CallMethod(object, s.ops[0].name, passed.values, DestType(s.ops[2]),
                              object ? object->cls : nullptr);
    Write(s.ops[2], std::move(result));
}

void Executor::OpCallParent(const Step& s) {
    Arguments passed{machine, {}};
    Collect(s, passed.values);
    if (!self || !owner.parent) {
        machine.Error("Cannot call " + s.ops[0].name + "() on the parent of " + owner.name + ", which has none");
        Write(s.ops[1], DefaultOf(DestType(s.ops[1])));
        return;
    }
    // The search starts at the parent of the script that holds the running function, not of the
    // object's own class. With C extending B extending A, a parent call in B on a C object must
    // reach A; starting from C's parent would find B's function again and recurse.
    Write(s.ops[1], machine.CallMethod(self, s.ops[0].name, passed.values, DestType(s.ops[1]), owner.parent));
}

void Executor::OpCallStatic(const Step& s) {
    CallCache& c = s.cache;
    // The name is looked up once per call site, found or not. No class or state has to be compared
    // later, because a Global function does not depend on an object. Natives and failures leave
    // c.function null and go to CallGlobal each time.
    if (!c.tried) {
        c.tried = true;
        const Class* cls = machine.FindClass(s.ops[0].name);
        const pexfile::Function* f = cls && cls->object ? cls->object->FindFunction("", s.ops[1].name) : nullptr;
        if (f && f->global() && !f->native()) {
            c.function = f;
            c.owner = cls;
        }
    }
    if (c.function) {
        CallCached(s, c, nullptr, s.ops[2]);
        return;
    }
    Arguments passed{machine, {}};
    Collect(s, passed.values);
    Write(s.ops[2], machine.CallGlobal(s.ops[0].name, s.ops[1].name, passed.values, DestType(s.ops[2])));
}

void Executor::OpStrCat(const Step& s) {
    // The first operand is turned into a string of its own before the second is read, since both
    // reads may use the same scratch slot.
    std::string text = Text(Read(s.ops[1]));
    text += Text(Read(s.ops[2]));
    // A text of exactly the limit is still accepted. Going beyond it halts the run instead of
    // logging an error, so a script that doubles a string in a loop cannot use up the memory.
    if (text.size() > machine.limits_.stringSize)
        machine.Halt("the string size limit of " + std::to_string(machine.limits_.stringSize) + " bytes was reached");
    Write(s.ops[0], Value::String(std::move(text)));
}

void Executor::OpPropGet(const Step& s) {
    const Value& target = Read(s.ops[1]);
    Value v;
    // A target that is None or no object is passed as null. On failure the destination still gets
    // a value, its type's default, so it does not keep an old one.
    if (machine.GetPropertyOf(target.kind == Value::Kind::Object ? target.object : nullptr, s.ops[0].name, v))
        Write(s.ops[2], std::move(v));
    else
        Write(s.ops[2], DefaultOf(DestType(s.ops[2])));
}

void Executor::OpPropSet(const Step& s) {
    const Value& target = Read(s.ops[1]);
    machine.SetPropertyOf(target.kind == Value::Kind::Object ? target.object : nullptr, s.ops[0].name, Read(s.ops[2]));
}

void Executor::OpArrayCreate(const Step& s) {
    const Type& t = DestType(s.ops[0]);
    const std::int32_t n = IntOf(s.ops[1]);
    // The element type comes from the destination's declaration, so without an array type there is
    // nothing to create and the destination stays as it was.
    if (!t.array) {
        machine.Error("Cannot create an array in " + s.ops[0].name + ", which is of type " + t.Text());
        return;
    }
    // The lower bound is tested first, so a negative size never reaches the unsigned conversion,
    // where it would look huge.
    if (n < kMinArraySize || static_cast<std::size_t>(n) > machine.limits_.arraySize) {
        machine.Error("Cannot create an array of size " + std::to_string(n) + " (1 to " +
              std::to_string(machine.limits_.arraySize) + ")");
        Write(s.ops[0], {});
        return;
    }
    auto a = std::make_shared<Array>();
    a->element = t.Element();
    // Elements start as their type's default, so an Int array of size 3 holds 0, 0, 0.
    a->items.assign(static_cast<std::size_t>(n), DefaultOf(a->element));
    Write(s.ops[0], Value::Of(std::move(a)));
}

// Operands are the array, the result, the value sought and the start index. The result is -1
// unless a match is found, and it is written at the end on each path, also after an error.
void Executor::OpArrayFindElement(const Step& s) {
    const Array* a = ArrayOf(s.ops[0]);
    const Value& wanted = Read(s.ops[2]);
    std::int32_t start = IntOf(s.ops[3]);
    const bool backward = s.op == Opcode::ArrayRFindElement;
    std::int32_t found = -1;
    if (!a) {
        machine.Error("Variable " + s.ops[0].name + " isn't an array and cannot be searched");
    } else if (!a->items.empty()) {
        const auto last = static_cast<std::int32_t>(a->items.size()) - 1;
        // For a backward search -1 means the last element: with 5 elements the search runs from 4
        // down to 0. A forward search from -1 is out of range.
        if (backward && start == -1) start = last;
        if (start < 0 || start > last) {
            machine.Error("Array start index " + std::to_string(start) + " is out of range (" +
                  (backward ? "-1" : "0") + "-" + std::to_string(last) + ")");
        } else if (backward) {
            for (std::int32_t i = start; i >= 0 && found < 0; --i)
                if (Equal(a->items[static_cast<std::size_t>(i)], wanted)) found = i;
        } else {
            for (std::int32_t i = start; i <= last && found < 0; ++i)
                if (Equal(a->items[static_cast<std::size_t>(i)], wanted)) found = i;
        }
    }
    IntResult(s.ops[1], found);
}

// Moves on to a block with room for n values. Running frames hold pointers into their blocks, so a
// full block is left as it is and not resized. A block after the current one holds no running
// frame and may be replaced if it is too small. A request for 3000 values gets a block of 3000, a
// small one at least 1024.
void Machine::NextBlock(std::size_t n) {
    constexpr std::size_t kBlock = 1024;
    if (top_.base) ++top_.block;  // else the first call: block 0
    if (top_.block == blocks_.size()) blocks_.emplace_back(std::max(n, kBlock));
    else if (blocks_[top_.block].size() < n) blocks_[top_.block] = std::vector<Value>(n);
    top_.base = blocks_[top_.block].data();
    top_.size = blocks_[top_.block].size();
    top_.used = 0;
}

// The vector is empty but keeps the storage of its earlier use, so most calls need no new
// allocation once the pool has filled.
std::vector<Value> Machine::TakeVector() {
    if (pool_.empty()) return {};
    std::vector<Value> v = std::move(pool_.back());
    pool_.pop_back();
    return v;
}

void Machine::GiveVector(std::vector<Value>&& v) {
    // Clearing destroys the values at once, so strings and arrays are not kept alive in the pool,
    // while the storage stays for the next call.
    v.clear();
    pool_.push_back(std::move(v));
}

Value Machine::Execute(const Prepared& fn, const Class& owner, Instance* self, Value* locals) {
    Frame frame;
    frame.fn = &fn;
    frame.owner = &owner;
    frame.self = self;
    frame.locals = locals;
    // Two values follow the locals: with 4 locals, index 4 is the scratch slot and 5 the discard
    // slot. The caller's window has to hold both, which is why it is sized by FrameSize.
    frame.scratch = locals + fn.localTypes.size();
    frame.discard = frame.scratch + 1;
    // The window may still hold values from an earlier call. The discard slot can be read before
    // it is written, so it is cleared here; the scratch slot is written just before it is read.
    if (!frame.discard->IsNone()) *frame.discard = Value{};
    // The list holds the address of a local variable, so the entry has to go when this function
    // ends. Pop does that on each way out: the end of the loop, a Return in its middle or an
    // exception.
    frames_.push_back(&frame);
    struct Pop {
        Machine& machine;
        ~Pop() { machine.frames_.pop_back(); }
    } pop{*this};

    // The cast merely lets constants share one array type with locals and variables; Slot hands
    // out no literal for writing. The order must match Operand::Src.
    Executor x{*this, frame, fn, owner, self,
               {const_cast<Value*>(fn.constants.data()), locals, self ? self->variables.data() : nullptr}};
    Value* const* const bases = x.bases;
    // The run's instruction budget, kept here and handed back to the
    // machine around every instruction that may run other code.
    std::uint64_t left = stepsLeft_;
    const Step* const code = fn.code.data();
    const std::size_t size = fn.code.size();
    while (frame.ip < size) {
        const Step& s = code[frame.ip];
        // Tested before the instruction runs: with 3 left, three more run and the fourth halts.
        if (left-- == 0) x.OutOfInstructions();
        if (trace_) x.TraceStep(s);
        // Jumps replace this value. frame.ip itself stays on the current step until the switch is
        // done, so whoever looks at the frame meanwhile sees the instruction being run.
        std::size_t next = frame.ip + 1;
        switch (s.op) {
        case Opcode::Nop: break;
        case Opcode::IAdd:
        case Opcode::ISub:
        case Opcode::IMul:
        case Opcode::IDiv:
        case Opcode::IMod: {
            // Written out here rather than through Executor's helpers: the
            // loop's commonest instructions, kept free of calls.
            const Operand& oa = s.ops[1];
            const Operand& ob = s.ops[2];
            const Value& va = oa.src <= Src::Member ? bases[static_cast<int>(oa.src)][oa.index] : x.SlowRead(oa);
            const Value& vb = ob.src <= Src::Member ? bases[static_cast<int>(ob.src)][ob.index] : x.SlowRead(ob);
            const std::int32_t a = va.kind == Value::Kind::Int ? va.i : Executor::SlowInt(va);
            const std::int32_t b = vb.kind == Value::Kind::Int ? vb.i : Executor::SlowInt(vb);
            std::int32_t r = 0;
            // 100000 * 100000 is 10000000000 in 64 bits and wraps to 1410065408.
            if (s.op == Opcode::IAdd) r = Wrap(std::int64_t(a) + b);
            else if (s.op == Opcode::ISub) r = Wrap(std::int64_t(a) - b);
            else if (s.op == Opcode::IMul) r = Wrap(std::int64_t(a) * b);
            else if (b == 0) {
                Error("Divide by zero");  // kChoices: the destination keeps its value
                break;
            } else if (a == std::numeric_limits<std::int32_t>::min() && b == -1) {
                // The quotient 2147483648 does not fit an Int, and C++ leaves this division
                // undefined. The result is given directly: the wrapped quotient, which is a
                // itself, or remainder 0.
                r = s.op == Opcode::IDiv ? a : 0;
            } else {
                // Division rounds towards zero and the remainder takes the sign of a: -7 and 2
                // give -3 and -1.
                r = s.op == Opcode::IDiv ? a / b : a % b;
            }
            const Operand& od = s.ops[0];
            Value* d = od.src == Src::Local || od.src == Src::Member ? &bases[static_cast<int>(od.src)][od.index] : nullptr;
            if (d && d->kind == Value::Kind::Int) d->i = r;
            else x.IntResult(od, r);
            break;
        }
        case Opcode::FAdd:
        case Opcode::FSub:
        case Opcode::FMul:
        case Opcode::FDiv: {
            const Operand& oa = s.ops[1];
            const Operand& ob = s.ops[2];
            const Value& va = oa.src <= Src::Member ? bases[static_cast<int>(oa.src)][oa.index] : x.SlowRead(oa);
            const Value& vb = ob.src <= Src::Member ? bases[static_cast<int>(ob.src)][ob.index] : x.SlowRead(ob);
            // Int operands are widened to Float, which is exact up to 16777216; 16777217 becomes
            // 16777216.
            const float a = va.kind == Value::Kind::Float ? va.f
                            : va.kind == Value::Kind::Int ? static_cast<float>(va.i) : Executor::SlowFloat(va);
            const float b = vb.kind == Value::Kind::Float ? vb.f
                            : vb.kind == Value::Kind::Int ? static_cast<float>(vb.i) : Executor::SlowFloat(vb);
            float r = 0;
            if (s.op == Opcode::FAdd) r = a + b;
            else if (s.op == Opcode::FSub) r = a - b;
            else if (s.op == Opcode::FMul) r = a * b;
            else if (b == 0.0f) {
                // Reached for -0.0 too, as it compares equal to 0. Leaving the switch here skips
                // the write, so the destination keeps its value.
                Error("Divide by zero");
                break;
            } else {
                r = a / b;
            }
            const Operand& od = s.ops[0];
            Value* d = od.src == Src::Local || od.src == Src::Member ? &bases[static_cast<int>(od.src)][od.index] : nullptr;
            if (d && d->kind == Value::Kind::Float) d->f = r;
            else x.FloatResult(od, r);
            break;
        }
        case Opcode::Not: x.BoolResult(s.ops[0], !Truth(x.Read(s.ops[1]))); break;
        // Negated in 64 bits, because -2147483648 has no positive counterpart in 32; it wraps back
        // to itself.
        case Opcode::INeg: x.IntResult(s.ops[0], Wrap(-std::int64_t(x.IntOf(s.ops[1])))); break;
        case Opcode::FNeg: x.FloatResult(s.ops[0], -x.FloatOf(s.ops[1])); break;
        case Opcode::Assign: {
            const Value& v = x.Read(s.ops[1]);
            Value* d = x.Slot(s.ops[0]);
            // None and destinations without a slot go to Write for the warning, the default or the
            // state name. Assigning a variable to itself is skipped.
            if (d && !v.IsNone()) {
                if (d != &v) *d = v;
            } else {
                x.Write(s.ops[0], v);
            }
            break;
        }
        case Opcode::Cast: {
            const Value& v = x.Read(s.ops[1]);
            const Type& t = x.DestType(s.ops[0]);
            // Int to Float cannot fail, so it goes past Cast and its error check.
            if (v.kind == Value::Kind::Int && t.base == Type::Base::Float && !t.array) {
                const Operand& od = s.ops[0];
                Value* d = od.src == Src::Local || od.src == Src::Member ? &bases[static_cast<int>(od.src)][od.index] : nullptr;
                if (d && d->kind == Value::Kind::Float) d->f = static_cast<float>(v.i);
                else x.FloatResult(od, static_cast<float>(v.i));
                break;
            }
            bool ok = true;
            Value converted = Cast(v, t, &ok);
            if (!ok) Error("Cannot cast from " + Text(v) + " to " + t.Text());
            // A failed cast has logged its error already, so storing straight into the slot also
            // avoids a second message about None.
            if (v.IsNone() || !ok) {  // None casts to a type's default without the warning
                if (Value* d = x.Slot(s.ops[0])) *d = std::move(converted);
                else x.Write(s.ops[0], std::move(converted));
            } else {
                x.Write(s.ops[0], std::move(converted));
            }
            break;
        }
        case Opcode::CmpEq:
        case Opcode::CmpLt:
        case Opcode::CmpLe:
        case Opcode::CmpGt:
        case Opcode::CmpGe: {
            const Operand& oa = s.ops[1];
            const Operand& ob = s.ops[2];
            const Value& a = oa.src <= Src::Member ? bases[static_cast<int>(oa.src)][oa.index] : x.SlowRead(oa);
            const Value& b = ob.src <= Src::Member ? bases[static_cast<int>(ob.src)][ob.index] : x.SlowRead(ob);
            int order;
            // Order is negative, zero or positive. For CmpEq on other kinds it is just 0 or 1,
            // since Equal does not say which side is smaller; that is enough, as CmpEq tests for 0
            // alone.
            if (a.kind == Value::Kind::Int && b.kind == Value::Kind::Int) order = a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
            else if (s.op == Opcode::CmpEq) order = Equal(a, b) ? 0 : 1;
            else order = Compare(a, b);
            bool result = false;
            switch (s.op) {
            case Opcode::CmpEq: result = order == 0; break;
            case Opcode::CmpLt: result = order < 0; break;
            case Opcode::CmpLe: result = order <= 0; break;
            case Opcode::CmpGt: result = order > 0; break;
            default: result = order >= 0; break;
            }
            const Operand& od = s.ops[0];
            Value* d = od.src == Src::Local || od.src == Src::Member ? &bases[static_cast<int>(od.src)][od.index] : nullptr;
            if (d && d->kind == Value::Kind::Bool) d->b = result;
            else x.BoolResult(od, result);
            break;
        }
        case Opcode::Jmp:
        case Opcode::JmpT:
        case Opcode::JmpF: {
            // The offset is the last operand both for Jmp, which has no condition, and for JmpT
            // and JmpF, where the condition comes first.
            const Operand& offset = s.ops.back();
            bool take = true;
            if (s.op != Opcode::Jmp) {
                const Value& c = x.Read(s.ops[0]);
                // The jump is taken when the condition agrees with the opcode: JmpF on False
                // compares false with false and jumps.
                take = (c.kind == Value::Kind::Bool ? c.b : Truth(c)) == (s.op == Opcode::JmpT);
            }
            if (!take) break;
            // Counted from the jump itself, not from the next step: offset -4 at step 10 leads to
            // step 6.
            next = static_cast<std::size_t>(static_cast<std::int64_t>(frame.ip) + offset.literal.i);
            // A jump back, or onto itself, is the mark of a loop. The latest one is kept for the
            // message of OutOfInstructions.
            if (next <= frame.ip) {
                frame.looped = true;
                frame.loopFrom = next;
                frame.loopTo = frame.ip;
            }
            break;
        }
        // The callee's Execute starts from stepsLeft_ and leaves what remains there, so nested
        // calls share one budget. Without both copies the steps of a callee would not count
        // against its caller.
        case Opcode::CallMethod: stepsLeft_ = left; x.OpCallMethod(s); left = stepsLeft_; break;
        case Opcode::CallParent: stepsLeft_ = left; x.OpCallParent(s); left = stepsLeft_; break;
        case Opcode::CallStatic: stepsLeft_ = left; x.OpCallStatic(s); left = stepsLeft_; break;
        case Opcode::Return: {
            // Return leaves without passing the end of the loop, so the budget is handed back
            // here.
            stepsLeft_ = left;
            const Operand& o = s.ops[0];
            const Value& v = x.Read(o);
            const Type& t = fn.returnType;
            // A function without a return type drops the value, though its operand has been read
            // and an unknown name has been logged.
            if (t.base == Type::Base::None && !t.array) return {};
            if (!t.array) {
                if (t.base == Type::Base::Int && v.kind == Value::Kind::Int) return Value::Int(v.i);
                if (t.base == Type::Base::Float && v.kind == Value::Kind::Float) return Value::Float(v.f);
                // The frame's locals end here: a String leaves without a copy.
                if (t.base == Type::Base::String && v.kind == Value::Kind::String && o.src == Src::Local)
                    return std::move(locals[o.index]);
            }
            // Other values are converted to the declared type, so an Int returned from a Float
            // function arrives as a Float.
            return Cast(v, t, nullptr);
        }
        case Opcode::StrCat: x.OpStrCat(s); break;
        // Bracketed like a call, because reading or setting a property may run script code.
        case Opcode::PropGet: stepsLeft_ = left; x.OpPropGet(s); left = stepsLeft_; break;
        case Opcode::PropSet: stepsLeft_ = left; x.OpPropSet(s); left = stepsLeft_; break;
        case Opcode::ArrayCreate: x.OpArrayCreate(s); break;
        case Opcode::ArrayLength: {
            const Array* a = x.ArrayOf(s.ops[1]);
            // The length of None is 0, without an error.
            x.IntResult(s.ops[0], a ? static_cast<std::int32_t>(a->items.size()) : 0);
            break;
        }
        case Opcode::ArrayGetElement: {
            const Array* a = x.ArrayOf(s.ops[1]);
            const std::int32_t index = x.IntOf(s.ops[2]);
            if (!a) {
                Error("Cannot read element " + std::to_string(index) + " of " + s.ops[1].name + ", which is None");
                // None has no element type to take a default from, so the destination's type
                // supplies it.
                x.Write(s.ops[0], DefaultOf(x.DestType(s.ops[0])));
            } else if (index < 0 || static_cast<std::size_t>(index) >= a->items.size()) {
                Error("Array index " + std::to_string(index) + " is out of range (0-" +
                      std::to_string(static_cast<std::int64_t>(a->items.size()) - 1) + ")");
                // Here the array is known, and its element type gives the default. For 5 elements
                // the message names the range 0-4.
                x.Write(s.ops[0], DefaultOf(a->element));
            } else if (Value* d = x.Slot(s.ops[0]); d && s.ops[0].src == Src::Local &&
                                                  a->items[static_cast<std::size_t>(index)].kind == Value::Kind::Int) {
                SetInt(d, a->items[static_cast<std::size_t>(index)].i);
            } else {
                x.Write(s.ops[0], a->items[static_cast<std::size_t>(index)]);
            }
            break;
        }
        case Opcode::ArraySetElement: {
            Array* a = x.ArrayOf(s.ops[0]);
            const std::int32_t index = x.IntOf(s.ops[1]);
            if (!a) {
                Error("Cannot set element " + std::to_string(index) + " of " + s.ops[0].name + ", which is None");
            } else if (index < 0 || static_cast<std::size_t>(index) >= a->items.size()) {
                Error("Array index " + std::to_string(index) + " is out of range (0-" +
                      std::to_string(static_cast<std::int64_t>(a->items.size()) - 1) + ")");
            } else {
                Value& item = a->items[static_cast<std::size_t>(index)];
                const Value& v = x.Read(s.ops[2]);
                // A number of the element's own kind is stored in place. Others are cast first, so
                // the array keeps one kind of element: an Int 3 put into a Float array becomes
                // 3.0.
                if (v.kind == Value::Kind::Int && item.kind == Value::Kind::Int) item.i = v.i;
                else if (v.kind == Value::Kind::Float && item.kind == Value::Kind::Float) item.f = v.f;
                else item = Cast(v, a->element, nullptr);
            }
            break;
        }
        case Opcode::ArrayFindElement:
        case Opcode::ArrayRFindElement: x.OpArrayFindElement(s); break;
        }
        frame.ip = next;
    }
    // Reached when the steps run out without a Return, also by a jump past the last one. The
    // function then yields None.
    stepsLeft_ = left;
    return {};
}

}  // namespace vm
