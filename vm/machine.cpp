// Instances, look-ups and calls. Each function is prepared once, the first
// time it runs: its identifiers resolved to parameter, local or script
// variable slots, so that the loop in execute.cpp indexes vectors and never
// looks a name up.
#include "machine.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "choices.h"
#include "prepared.h"

namespace vm {

Machine::Machine(Host& host, Limits limits) : host_(host), limits_(limits), random_(0) {}
// Defaulted here and not in the header, because destroying the entries of prepared_ needs the
// complete Prepared type from prepared.h.
Machine::~Machine() = default;

const Class& Machine::Load(const std::string& path) { return Load(pexfile::ReadFile(path)); }

// Registers every script of the file under its lower-cased name and returns the first one. Nothing
// is linked yet, so a child may be loaded before its parent, as long as no look-up touches the
// child in between.
const Class& Machine::Load(pexfile::File file) {
    // The file is kept on the heap for the machine's sake: Class::object points into its objects,
    // and prepared_ uses the addresses of its functions as keys. Growing files_ must not move it.
    files_.push_back(std::make_unique<pexfile::File>(std::move(file)));
    const pexfile::File& f = *files_.back();
    const Class* first = nullptr;
    for (const pexfile::Object& object : f.objects) {
        const std::string key = Lower(object.name);
        auto existing = classes_.find(key);
        if (existing != classes_.end() && existing->second->object)
            throw std::runtime_error("the script " + object.name + " is loaded twice");
        // An entry without an object is a base class that FindClass made on demand. It is linked
        // by then, and children may hold pointers to it and copies of its variable layout, so it
        // can't be replaced any more.
        if (existing != classes_.end() && existing->second->linked)
            throw std::runtime_error("the script " + object.name + " is loaded after a script that uses it");
        auto cls = std::make_unique<Class>();
        cls->name = object.name;
        cls->parentName = object.parent;
        cls->object = &object;
        cls->sourceName = f.sourceName.empty() ? object.name + ".psc" : f.sourceName;
        // Keeps only the part after the last slash of either kind, so "src\door\Door.psc" becomes
        // "Door.psc". Stack() prints this name.
        if (const std::size_t slash = cls->sourceName.find_last_of("\\/"); slash != std::string::npos)
            cls->sourceName = cls->sourceName.substr(slash + 1);
        first = first ? first : cls.get();
        classes_[key] = std::move(cls);
    }
    if (!first) throw std::runtime_error("the file holds no script");
    return *first;
}

// Looks a class up without regard to case, creating an entry for a base class the first time it is
// asked for. The class is linked before it is handed out, so callers can rely on parent and
// variable slots. Gives null for an unknown name, and throws when the parent chain is broken.
const Class* Machine::FindClass(std::string_view name) {
    const std::string key = Lower(name);
    auto it = classes_.find(key);
    if (it == classes_.end()) {
        for (const BaseClass& base : BaseClasses()) {
            if (!SameName(base.name, name)) continue;
            auto cls = std::make_unique<Class>();
            cls->name = base.name;
            cls->parentName = base.parent;
            it = classes_.emplace(key, std::move(cls)).first;
            break;
        }
        if (it == classes_.end()) return nullptr;
    }
    Link(*it->second);
    return it->second.get();
}

// Lays out the variable slots of a class behind those of its parent, linking the parent first
// through FindClass. The recursion runs up the chain until it meets a class without a parent or
// one already marked.
void Machine::Link(Class& cls) {
    if (cls.linked) return;
    cls.linked = true;  // set first: a parent chain that loops ends below
    if (!cls.parentName.empty()) {
        const Class* parent = FindClass(cls.parentName);
        if (!parent)
            throw std::runtime_error(cls.name + " extends " + cls.parentName +
                                     ", which is neither loaded nor a base class of the game");
        // With A extending B and B extending A, linking A links B, which finds A marked but still
        // without a parent and accepts it. Back in A, the walk goes from B to A and throws here.
        // Without this check every later walk along parent would run forever.
        for (const Class* c = parent; c; c = c->parent)
            if (c == &cls) throw std::runtime_error(cls.name + " extends itself through " + cls.parentName);
        cls.parent = parent;
        // Inherited slots keep their numbers in the child, so code prepared for a parent works on
        // instances of any descendant. If the parent has 3 variables and the child 2,
        // firstVariable is 3, the child's own slots are 3 and 4, and variableCount is 5.
        cls.variableTypes = parent->variableTypes;
    }
    cls.firstVariable = cls.variableTypes.size();
    if (cls.object)
        for (const pexfile::Variable& v : cls.object->variables) cls.variableTypes.push_back(Type::Parse(v.type));
    cls.variableCount = cls.variableTypes.size();
}

// Builds an instance with one slot per variable of the whole chain and sets the initial values. No
// script code runs here. The machine owns the instance, and the reference stays good when
// instances_ grows.
Instance& Machine::Create(std::string_view className, std::string name, std::uint32_t formId) {
    const Class* cls = FindClass(className);
    if (!cls) throw std::runtime_error("no script named " + std::string(className) + " is loaded");
    auto object = std::make_unique<Instance>();
    object->cls = cls;
    object->name = std::move(name);
    object->formId = formId;
    object->variables.resize(cls->variableCount);
    std::vector<const Class*> chain;
    for (const Class* c = cls; c; c = c->parent) chain.push_back(c);
    for (const Class* c : chain) {
        // A base class has no compiled object and therefore adds no variables of its own.
        if (!c->object) continue;
        for (std::size_t i = 0; i < c->object->variables.size(); ++i) {
            const pexfile::Variable& v = c->object->variables[i];
            const Type type = c->variableTypes[c->firstVariable + i];
            // The type's default stays when the script gives no literal. Otherwise the literal is
            // cast to the declared type, so an integer written for a Float variable is stored as a
            // Float. The null argument means a failed cast goes unreported.
            Value initial = DefaultOf(type);
            switch (v.initial.kind) {
            case pexfile::ValueKind::Int: initial = Cast(Value::Int(v.initial.integer), type, nullptr); break;
            case pexfile::ValueKind::Float: initial = Cast(Value::Float(v.initial.real), type, nullptr); break;
            case pexfile::ValueKind::Bool: initial = Cast(Value::Bool(v.initial.boolean), type, nullptr); break;
            case pexfile::ValueKind::String: initial = Cast(Value::String(v.initial.text), type, nullptr); break;
            default: break;
            }
            object->variables[c->firstVariable + i] = std::move(initial);
        }
    }
    // Only the instance's own class decides the starting state; an auto state of a parent is not
    // looked at.
    if (cls->object) object->state = cls->object->autoState;  // kChoices: OnBeginState not sent here
    instances_.push_back(std::move(object));
    return *instances_.back();
}

// Names an instance for the log: class Door, name gate and form id 20 give "[Door <gate
// (00000014)>]".
std::string Machine::Describe(const Instance* object) {
    if (!object) return "None";
    char id[16];
    std::snprintf(id, sizeof id, "%08X", object->formId);
    return "[" + object->cls->name + " <" + object->name + " (" + id + ")>]";
}

// Searches class by class from the child upwards, trying the current state and then the empty
// state in each. A child's stateless function therefore wins over a parent's version written for
// that very state. The class found is returned too, since the function's identifiers must be
// resolved from there and not from the instance's class.
Machine::Found Machine::FindMethod(const Class* cls, std::string_view state, std::string_view name) const {
    for (const Class* c = cls; c; c = c->parent) {
        if (!c->object) continue;
        if (!state.empty())
            if (const pexfile::Function* f = c->object->FindFunction(state, name)) return {f, c};
        if (const pexfile::Function* f = c->object->FindFunction("", name)) return {f, c};
    }
    return {};
}

std::vector<StackFrame> Machine::Stack() const {
    std::vector<StackFrame> out;
    // Walks backwards because the innermost call is last in frames_ but comes first in a stack
    // trace.
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        const Frame& f = **it;
        // A frame has no instance when its function is global.
        std::string who = f.self ? Describe(f.self) : "<unknown self>";
        std::string text = who + "." + f.owner->name + "." + f.fn->source->name + "() - \"" + f.owner->sourceName +
                           "\" Line " + std::to_string(f.fn->source->Line(f.ip));
        out.push_back({std::move(text)});
    }
    return out;
}

// Fills in the position from the innermost running function. Outside any script there is no frame,
// and script, function and line keep their defaults.
Message Machine::Make(Message::Kind kind, const std::string& text) const {
    Message m;
    m.kind = kind;
    m.text = text;
    if (kind == Message::Kind::Error || kind == Message::Kind::Warning) m.stack = Stack();
    if (!frames_.empty()) {
        const Frame& f = *frames_.back();
        m.script = f.owner->name;
        m.function = f.fn->source->name;
        m.line = f.fn->source->Line(f.ip);
    }
    return m;
}

void Machine::Send(Message::Kind kind, const std::string& text) { host_.Report(Make(kind, text)); }

// Ends the whole run, where Error only reports and lets the script go on. The message is built
// before the throw, while frames_ still shows where the script was; Run catches it.
void Machine::Halt(const std::string& why) const { throw Stop{Make(Message::Kind::Error, why)}; }

void Machine::Error(const std::string& text) { Send(Message::Kind::Error, text); }
void Machine::Warning(const std::string& text) { Send(Message::Kind::Warning, text); }

// Turns a function into its slot form once and keeps it in prepared_. The key is the function's
// address alone, which is enough because a function belongs to one class, and its global flag
// doesn't change.
const Prepared& Machine::Prepare(const pexfile::Function& function, const Class& owner, bool global) {
    auto it = prepared_.find(&function);
    if (it != prepared_.end()) return *it->second;
    auto p = std::make_unique<Prepared>();
    p->source = &function;
    p->returnType = Type::Parse(function.returnType);
    std::map<std::string, std::uint16_t> locals;
    for (const auto& nt : function.params) {
        locals.emplace(Lower(nt.name), static_cast<std::uint16_t>(p->localTypes.size()));
        // Parameters take the first slots and get one each, even if a name repeats, so that
        // argument i belongs in slot i, as Invoke assumes.
        p->localTypes.push_back(Type::Parse(nt.type));
    }
    for (const auto& nt : function.locals) {
        // A local whose name is already taken gets no slot of its own and shares the earlier one.
        // The type is added only when the name went in, which keeps slot numbers and localTypes in
        // step.
        if (locals.emplace(Lower(nt.name), static_cast<std::uint16_t>(p->localTypes.size())).second)
            p->localTypes.push_back(Type::Parse(nt.type));
    }
    // Finds a script variable from the owner upwards, so the nearest class wins. The index counts
    // from the start of the instance: the second variable of a class with firstVariable 3 is slot
    // 4. It is left alone when nothing matches.
    auto member = [&](const std::string& key, std::uint16_t& index) {
        for (const Class* c = &owner; c; c = c->parent) {
            if (!c->object) continue;
            const auto& vars = c->object->variables;
            for (std::size_t i = 0; i < vars.size(); ++i)
                if (SameName(vars[i].name, key)) {
                    index = static_cast<std::uint16_t>(c->firstVariable + i);
                    return true;
                }
        }
        return false;
    };
    auto operand = [&](const pexfile::Value& v, bool isName) {
        Operand o;
        switch (v.kind) {
        case pexfile::ValueKind::None: o.src = Operand::Src::Literal; break;
        case pexfile::ValueKind::Int: o.src = Operand::Src::Literal; o.literal = Value::Int(v.integer); break;
        case pexfile::ValueKind::Float: o.src = Operand::Src::Literal; o.literal = Value::Float(v.real); break;
        case pexfile::ValueKind::Bool: o.src = Operand::Src::Literal; o.literal = Value::Bool(v.boolean); break;
        case pexfile::ValueKind::String: o.src = Operand::Src::Literal; o.literal = Value::String(v.text); break;
        case pexfile::ValueKind::Identifier: {
            o.name = v.text;
            // A name operand stays text even if a local or variable is called the same.
            if (isName) { o.src = Operand::Src::Name; break; }
            const std::string key = Lower(v.text);
            // The order of these tests is the scoping rule: locals and parameters hide the special
            // names, and those hide script variables.
            if (auto l = locals.find(key); l != locals.end()) {
                o.src = Operand::Src::Local;
                o.index = l->second;
            } else if (key == "self" || key == "parent") {
                o.src = Operand::Src::Self;
            } else if (key == "::nonevar") {
                o.src = Operand::Src::Discard;
            } else if (key == "::state") {
                o.src = Operand::Src::State;
            } else if (!global && member(key, o.index)) {
                // A global function runs without an instance, so script variables are not searched
                // for it and such a name ends up Unknown.
                o.src = Operand::Src::Member;
            } else {
                // An unresolved name does not stop the preparation; the operand is only marked.
                o.src = Operand::Src::Unknown;
            }
            break;
        }
        }
        return o;
    };
    // Copies a literal into the function's constant table and makes index point there: the third
    // literal gets index 2. Equal literals are not merged.
    auto constant = [&](Operand& o) {
        if (o.src != Operand::Src::Literal) return;
        o.index = static_cast<std::uint16_t>(p->constants.size());
        p->constants.push_back(o.literal);
    };
    for (const pexfile::Instruction& in : function.code) {
        Step s;
        s.op = in.op;
        const char* letters = pexfile::Info(in.op).operands;
        // The operation's table has one letter for each fixed operand, and N marks those that hold
        // a name. Extra call arguments are always values, hence the false on the next line.
        for (std::size_t i = 0; i < in.operands.size(); ++i) s.ops.push_back(operand(in.operands[i], letters[i] == 'N'));
        for (const pexfile::Value& a : in.arguments) s.args.push_back(operand(a, false));
        for (Operand& o : s.ops) constant(o);
        for (Operand& o : s.args) constant(o);
        p->code.push_back(std::move(s));
    }
    p->params = function.params.size();
    for (std::size_t i = 0; i < p->params; ++i) {
        const Type& t = p->localTypes[i];
        // Marks the same two cases that Convert lets through without a cast, a plain Int or Float.
        // None stands for every other type, arrays included.
        p->exact.push_back(t.array                         ? Value::Kind::None
                           : t.base == Type::Base::Int   ? Value::Kind::Int
                           : t.base == Type::Base::Float ? Value::Kind::Float
                                                         : Value::Kind::None);
    }
    for (const Type& t : p->localTypes) p->initial.push_back(DefaultOf(t));
    // The reference stays good while nested calls prepare further functions, because the map holds
    // only the pointer.
    return *(prepared_[&function] = std::move(p));
}

// Runs before the new frame exists: with a limit of 100, the call that would be the 101st frame is
// stopped.
void Machine::CheckDepth(const pexfile::Function& f, const Class& owner) const {
    if (frames_.size() >= limits_.callDepth)
        Halt("the call depth limit of " + std::to_string(limits_.callDepth) + " was reached calling " + owner.name +
             "." + f.name + "()");
}

// Brings argument i to its parameter's type in place. An Int or Float that already fits skips the
// cast. A failed cast is logged, but the call still goes ahead with the value Cast gave back.
void Machine::Convert(const pexfile::Function& f, std::size_t i, const Type& t, Value& arg) {
    if (!t.array && ((arg.kind == Value::Kind::Int && t.base == Type::Base::Int) ||
                     (arg.kind == Value::Kind::Float && t.base == Type::Base::Float)))
        return;
    bool ok = true;
    Value converted = Cast(arg, t, &ok);
    if (!ok) Error("Cannot cast from " + Text(arg) + " to " + t.Text() + " for argument " + f.params[i].name);
    arg = std::move(converted);
}

// Common path for every function found in a script. It uses up args: for a compiled function the
// values are moved into the frame and the vector is emptied, so a caller that needs them must keep
// a copy. A caller may pass cached to remember the prepared form and save the map look-up next
// time.
Value Machine::Invoke(const Found& found, Instance* self, std::vector<Value>& args, const Type& resultType,
                      const Prepared** cached) {
    const pexfile::Function& f = *found.function;
    // The counts must match exactly, as no default values are filled in here. A mismatch is logged
    // and gives the default of the result type.
    if (args.size() != f.params.size()) {
        Error("Incorrect number of arguments passed to " + found.owner->name + "." + f.name + "(): " +
              std::to_string(args.size()) + " instead of " + std::to_string(f.params.size()) + ", call not made");
        return DefaultOf(resultType);
    }
    if (f.native()) {
        // A native function is never prepared, so its parameter types are parsed on each call.
        for (std::size_t i = 0; i < args.size(); ++i) Convert(f, i, Type::Parse(f.params[i].type), args[i]);
        return Native(found.owner->name, f.name, self, args, resultType);
    }
    CheckDepth(f, *found.owner);
    if (cached && !*cached) *cached = &Prepare(f, *found.owner, f.global());
    const Prepared& p = cached ? **cached : Prepare(f, *found.owner, f.global());
    Window locals(*this, p.FrameSize());
    for (std::size_t i = 0; i < args.size(); ++i) {
        Convert(f, i, p.localTypes[i], args[i]);
        locals.values[i] = std::move(args[i]);
    }
    args.clear();
    p.Enter(locals.values);
    return Execute(p, *found.owner, f.global() ? nullptr : self, locals.values);
}

// Tries the scripts of the chain first, then the two state functions, then natives. The search
// begins at startAt, which can differ from the instance's class, while the state always comes from
// the instance.
Value Machine::CallMethod(Instance* self, std::string_view name, std::vector<Value>& args, const Type& resultType,
                          const Class* startAt) {
    if (!self) {
        // The call yields None; stored into a non-object variable it is
        // logged as such and becomes the type's default (Executor::Write).
        Error("Cannot call " + std::string(name) + "() on a None object, aborting function call");
        return {};
    }
    const Found found = FindMethod(startAt, self->state, name);
    if (found.function) return Invoke(found, self, args, resultType);
    // Reached only when no script in the chain defines the name, so a script may replace these
    // functions. With another number of arguments the call falls through to the natives.
    if (SameName(name, "GotoState") && args.size() == 1) {
        GotoState(*self, Text(args[0]));
        return {};
    }
    if (SameName(name, "GetState") && args.empty()) return Value::String(self->state);
    // A function no compiled script of the chain has: a native of the game's
    // base classes when the chain reaches one.
    bool reachesBase = false;
    for (const Class* c = startAt; c; c = c->parent) reachesBase = reachesBase || !c->object;
    if (reachesBase) {
        // The first class without a compiled object is the one natives are looked up on. The loop
        // can't run off the chain, since reachesBase has shown that such a class exists.
        const Class* base = startAt;
        while (base->object) base = base->parent;
        return Native(base->name, name, self, args, resultType);
    }
    Error("Method " + std::string(name) + " not found on " + self->cls->name + ". Aborting call and returning None");
    return {};
}

// Looks only in the named class, not in its parents. A compiled script must hold the function
// itself; only a base class or an unknown name goes on to the natives.
Value Machine::CallGlobal(std::string_view className, std::string_view name, std::vector<Value>& args,
                          const Type& resultType) {
    const Class* cls = FindClass(className);
    if (cls && cls->object)
        if (const pexfile::Function* f = cls->object->FindFunction("", name)) {
            if (f->global()) return Invoke({f, cls}, nullptr, args, resultType);
            Error("Cannot call " + cls->name + "." + f->name + "() without an object: it is not Global");
            return DefaultOf(resultType);
        }
    if (cls && cls->object) {
        Error("Method " + std::string(name) + " not found on " + cls->name + ". Aborting call and returning None");
        return DefaultOf(resultType);
    }
    return Native(cls ? std::string_view(cls->name) : className, name, nullptr, args, resultType);
}

// Asks the built-ins first, then the host, and falls back to the default of the result type. With
// an instance, the host is asked once per class from the instance's own up to className.
Value Machine::Native(std::string_view className, std::string_view name, Instance* self, std::vector<Value>& args,
                      const Type& resultType) {
    Value result;
    if (Builtin(className, name, self, args, result)) return result;
    // The host may know the function by any script of the object's chain.
    for (const Class* c = self ? self->cls : nullptr; c; c = c->parent) {
        if (host_.Native(NativeCall{c->name, name, self, args, resultType}, result)) return result;
        if (SameName(c->name, className)) break;
    }
    if (!self && host_.Native(NativeCall{className, name, self, args, resultType}, result)) return result;
    const std::string key = Lower(className) + "." + Lower(name);
    // The insert succeeds only the first time, so a missing native called in a loop is logged
    // once. The key is lower-cased because names ignore case.
    if (unbound_.insert(key).second) {
        const Value fallback = DefaultOf(resultType);
        const std::string shown = fallback.kind == Value::Kind::String ? "\"\"" : Text(fallback);
        Error("Unbound native function \"" + std::string(name) + "\" called (" + std::string(className) + "." +
              std::string(name) + ", returning " + shown + ")");
    }
    return DefaultOf(resultType);
}

// Each handler is looked up with the state that holds at that moment: the old one for onEndState,
// the new one for onBeginState. Both run to their end before this returns. An onEndState that
// changes the state itself is overruled by the assignment that follows.
void Machine::GotoState(Instance& self, const std::string& state) {
    std::vector<Value> none;
    const Type nothing;
    if (const Found end = FindMethod(self.cls, self.state, "onEndState"); end.function) Invoke(end, &self, none, nothing);
    self.state = state;
    if (const Found begin = FindMethod(self.cls, self.state, "onBeginState"); begin.function) Invoke(begin, &self, none, nothing);
}

bool Machine::GetPropertyOf(Instance* object, std::string_view name, Value& out) {
    if (!object) {
        Error("Cannot get property \"" + std::string(name) + "\" on a None object");
        return false;
    }
    for (const Class* c = object->cls; c; c = c->parent) {
        if (!c->object) continue;
        const pexfile::Property* p = c->object->FindProperty(name);
        if (!p) continue;
        // An auto property has no function to run, so its variable is read straight from the
        // instance, in the slots of the class that declares it.
        if (p->flags & pexfile::kPropertyAutoVar) {
            for (std::size_t i = 0; i < c->object->variables.size(); ++i)
                if (SameName(c->object->variables[i].name, p->autoVar)) {
                    out = object->variables[c->firstVariable + i];
                    return true;
                }
            return false;
        }
        if (!p->getter) {
            Error("Property " + p->name + " on " + c->name + " cannot be read");
            return false;
        }
        std::vector<Value> none;
        // The declaring class is passed as owner, so that a getter inherited from a parent
        // resolves its names against that parent's variables.
        out = Invoke({&*p->getter, c}, object, none, Type::Parse(p->type));
        return true;
    }
    Error("Property " + std::string(name) + " not found on " + object->cls->name);
    return false;
}

// Mirror of GetPropertyOf: the nearest class that declares the property settles the matter, even
// if it can't be written there. True means the variable was stored or the setter was called,
// whatever the setter did with the value.
bool Machine::SetPropertyOf(Instance* object, std::string_view name, const Value& value) {
    if (!object) {
        Error("Cannot set property \"" + std::string(name) + "\" on a None object");
        return false;
    }
    for (const Class* c = object->cls; c; c = c->parent) {
        if (!c->object) continue;
        const pexfile::Property* p = c->object->FindProperty(name);
        if (!p) continue;
        const Type type = Type::Parse(p->type);
        if (p->flags & pexfile::kPropertyAutoVar) {
            for (std::size_t i = 0; i < c->object->variables.size(); ++i)
                if (SameName(c->object->variables[i].name, p->autoVar)) {
                    object->variables[c->firstVariable + i] = Cast(value, type, nullptr);
                    return true;
                }
            return false;
        }
        if (!p->setter) {
            Error("Property " + p->name + " on object " + Describe(object) + " is read-only");
            return false;
        }
        std::vector<Value> args{value};
        Invoke({&*p->setter, c}, object, args, Type{});
        return true;
    }
    Error("Property " + std::string(name) + " not found on " + object->cls->name);
    return false;
}

// Outermost frame of every entry from the host: it renews the instruction budget and turns a Stop
// into a result. Other exceptions, such as those Link throws, pass through to the host.
RunResult Machine::Run(const std::function<Value()>& body) {
    RunResult r;
    stepsLeft_ = limits_.instructions;
    try {
        r.value = body();
    } catch (const Stop& stop) {
        // The throw has left all calls, so their entries must go as well. Otherwise the next run
        // would start with a false call depth, and Advance would believe it was inside a script.
        frames_.clear();
        host_.Report(stop.message);
        r.finished = false;
        r.stopped = stop.message.text;
    }
    return r;
}

bool Machine::SetProperty(Instance& object, std::string_view property, const Value& value) {
    bool done = false;
    Run([&] {
        done = SetPropertyOf(&object, property, value);
        return Value{};
    });
    return done;
}

bool Machine::GetProperty(Instance& object, std::string_view property, Value& value) {
    // A script variable of that name is read directly and wins over a property; only then is the
    // property tried, which may run a getter. When the result is false, value is untouched.
    for (const Class* c = object.cls; c; c = c->parent) {
        if (!c->object) continue;
        for (std::size_t i = 0; i < c->object->variables.size(); ++i)
            if (SameName(c->object->variables[i].name, property)) {
                value = object.variables[c->firstVariable + i];
                return true;
            }
    }
    bool done = false;
    Run([&] {
        done = GetPropertyOf(&object, property, value);
        return Value{};
    });
    return done;
}

RunResult Machine::Call(Instance& self, std::string_view function, std::vector<Value> args) {
    return Run([&] { return CallMethod(&self, function, args, Type{}, self.cls); });
}

RunResult Machine::CallStatic(std::string_view className, std::string_view function, std::vector<Value> args) {
    return Run([&] { return CallGlobal(className, function, args, Type{}); });
}

// A script without a handler for the event is normal, so this returns quietly, where Call would
// log an unknown function.
RunResult Machine::Event(Instance& self, std::string_view event, std::vector<Value> args) {
    const Found found = FindMethod(self.cls, self.state, event);
    if (!found.function) return {};
    return Run([&] { return Invoke(found, &self, args, Type{}); });
}

// Moves the clock forward and sends the updates that fall due on the way, earliest first. From
// clock 0, Advance(12) with an update every 5 seconds sends those due at 5 and 10 and leaves the
// next at 15.
void Machine::Advance(double seconds) {
    const double until = clock_ + seconds;
    for (std::size_t sent = 0;; ++sent) {
        if (sent == limits_.updates) {
            const std::string why = "the update limit of " + std::to_string(limits_.updates) +
                                    " was reached: updates registered again at once stop here";
            // Inside a script the whole run is stopped. From the host there is no run to stop, so
            // the error is reported and all registrations are dropped, including those not yet
            // due.
            if (!frames_.empty()) Halt(why);
            host_.Report(Make(Message::Kind::Error, why));
            updates_.clear();
            break;
        }
        auto next = std::min_element(updates_.begin(), updates_.end(),
                                     [](const Update& a, const Update& b) { return a.due < b.due; });
        if (next == updates_.end() || next->due > until) break;
        Instance* object = next->object;
        // The handler sees the time its update was due. The max keeps the clock from going back
        // for an update that is already late.
        clock_ = std::max(clock_, next->due);
        // Done before the handler runs, because scripts can register updates and so make next
        // invalid; that is also why object was copied out. Repeats count from the due time, not
        // from the clock, so they don't drift.
        if (next->every > 0) next->due += next->every;
        else updates_.erase(next);
        // Event goes through Run, which would renew the instruction budget and catch a Stop. When
        // a script is already running, the handler is invoked directly, so it shares that run's
        // budget and a Stop ends the whole run.
        const bool outer = frames_.empty();
        if (outer) Event(*object, "OnUpdate", {});
        else {
            std::vector<Value> none;
            if (const Found f = FindMethod(object->cls, object->state, "OnUpdate"); f.function) Invoke(f, object, none, Type{});
        }
    }
    // A handler that advanced the clock itself may have passed until already.
    clock_ = std::max(clock_, until);
}

}  // namespace vm
