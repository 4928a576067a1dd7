#pragma once
// Runs the code of compiled scripts (.pex, read by papyrus/pex_reader) with
// the language's semantics: instances of script classes with their
// variables, properties and states, calls between them, and natives through
// a Host that answers what no compiled code does. Script errors are reported
// in the game's words with the script, function and source line of each
// frame, and execution goes on as it does in the game; only a limit (too
// many instructions, too deep a call chain) ends a run.
//
// A call runs to its end before the next starts: latent functions such as
// Utility.Wait advance a virtual clock, and the updates that fall due while
// a script waits run then, as another thread of the game would run them.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pex_reader.h"
#include "value.h"

namespace vm {

// A script class: a loaded compiled script, or a base class of the game
// known only by its name and parent (base_classes.cpp).
class Class {
public:
    std::string name;
    std::string parentName;
    const Class* parent = nullptr;
    const pexfile::Object* object = nullptr;  // null for a known base class
    std::string sourceName;                   // "MyScript.psc" from the file
    std::size_t firstVariable = 0;            // this class's variables in an instance
    std::size_t variableCount = 0;            // of the whole chain up to here
    std::vector<Type> variableTypes;          // of the whole chain, by index
    bool linked = false;
};

// An object: an instance of a script class, or a form of the scenario seen
// as an object of a base class (a Spell property bound to a spell).
struct Instance {
    const Class* cls = nullptr;
    std::string name;           // the editor name
    std::uint32_t formId = 0;
    std::vector<Value> variables;
    std::string state;
    const void* hostData = nullptr;  // what the host maps this object to
};

struct StackFrame {
    std::string text;  // [Object <Name (0000ABCD)>].Script.Function() - "Script.psc" Line 12
};

struct Message {
    enum class Kind { Trace, Notification, MessageBox, Error, Warning, Step, Native };
    Kind kind = Kind::Trace;
    std::string text;
    std::vector<StackFrame> stack;  // Error and Warning, innermost first
    std::string script, function;   // where it happened (Error, Warning, Step)
    std::uint16_t line = 0;
};

struct NativeCall {
    std::string_view className;  // the script that declares it, or the object's script
    std::string_view function;
    Instance* self = nullptr;    // null for a global function
    const std::vector<Value>& args;
    const Type& resultType;      // of the destination
};

class Host {
public:
    virtual ~Host() = default;
    // Answers a native function, or returns false when it has no answer.
    virtual bool Native(const NativeCall& call, Value& result) = 0;
    virtual void Report(const Message& message) = 0;
};

struct Limits {
    std::uint64_t instructions = 10'000'000;  // per run
    std::size_t callDepth = 256;
    std::size_t arraySize = 128;              // of an array a script creates
    std::size_t stringSize = 1u << 20;        // bytes of a string a script builds
    std::size_t updates = 10000;              // OnUpdate events per advance of the clock
};

struct RunResult {
    Value value;
    bool finished = true;  // false when a limit ended the run
    std::string stopped;   // why it ended early
};

struct Prepared;
struct Frame;

class Machine {
public:
    explicit Machine(Host& host, Limits limits = {});
    ~Machine();

    // Loads every object of a compiled script. Throws pexfile::ReadError for
    // a malformed file and std::runtime_error for a class already loaded.
    const Class& Load(const std::string& path);
    const Class& Load(pexfile::File file);

    // A loaded class or a known base class; null when there is none. Links
    // the class to its parents, throwing std::runtime_error when one is missing.
    const Class* FindClass(std::string_view name);

    // A new object of a class, its variables at their initial values, in its
    // auto state. Throws std::runtime_error for an unknown class.
    Instance& Create(std::string_view className, std::string name, std::uint32_t formId);
    // A property set as the editor sets it before the object's first event:
    // an autovar directly, a full property through its setter. False when
    // the chain has no such property.
    bool SetProperty(Instance& object, std::string_view property, const Value& value);
    // A property or variable read back as a script sees it.
    bool GetProperty(Instance& object, std::string_view property, Value& value);

    RunResult Call(Instance& self, std::string_view function, std::vector<Value> args);
    RunResult CallStatic(std::string_view className, std::string_view function, std::vector<Value> args);
    // An event: the object's function of that name if it has one; nothing if not.
    RunResult Event(Instance& self, std::string_view event, std::vector<Value> args);
    // Advances the virtual clock, sending OnUpdate to each object whose
    // update falls due meanwhile.
    void Advance(double seconds);

    double Clock() const { return clock_; }
    void Seed(std::uint32_t seed) { random_.seed(seed); }
    void TraceInstructions(bool on) { trace_ = on; }
    const Limits& limits() const { return limits_; }

    // For natives the host implements: reports a script error at the current frame.
    void Error(const std::string& text);
    void Warning(const std::string& text);
    // "[Script <Name (0000ABCD)>]", as the game prints an object.
    static std::string Describe(const Instance* object);

private:
    friend struct Executor;
    struct Found {
        const pexfile::Function* function = nullptr;
        const Class* owner = nullptr;
    };
    Found FindMethod(const Class* cls, std::string_view state, std::string_view name) const;
    const Prepared& Prepare(const pexfile::Function& function, const Class& owner, bool global);
    void Link(Class& cls);

    Value Invoke(const Found& found, Instance* self, std::vector<Value>& args, const Type& resultType,
                 const Prepared** cached = nullptr);
    std::vector<Value> TakeVector();
    void GiveVector(std::vector<Value>&& v);
    Value CallMethod(Instance* self, std::string_view name, std::vector<Value>& args, const Type& resultType,
                     const Class* startAt);
    Value CallGlobal(std::string_view className, std::string_view name, std::vector<Value>& args, const Type& resultType);
    Value Native(std::string_view className, std::string_view name, Instance* self, std::vector<Value>& args,
                 const Type& resultType);
    bool Builtin(std::string_view className, std::string_view name, Instance* self, std::vector<Value>& args,
                 Value& result);
    // Runs a function in locals its caller filled: the parameters, converted,
    // then each local at its initial value (Prepared::Enter).
    Value Execute(const Prepared& fn, const Class& owner, Instance* self, Value* locals);
    void CheckDepth(const pexfile::Function& f, const Class& owner) const;
    void Convert(const pexfile::Function& f, std::size_t i, const Type& t, Value& arg);
    void GotoState(Instance& self, const std::string& state);
    bool GetPropertyOf(Instance* object, std::string_view name, Value& out);
    bool SetPropertyOf(Instance* object, std::string_view name, const Value& value);
    RunResult Run(const std::function<Value()>& body);
    std::vector<StackFrame> Stack() const;
    Message Make(Message::Kind kind, const std::string& text) const;
    void Send(Message::Kind kind, const std::string& text);
    // Ends the run: a limit was reached.
    [[noreturn]] void Halt(const std::string& why) const;

    Host& host_;
    Limits limits_;
    std::vector<std::unique_ptr<pexfile::File>> files_;
    std::map<std::string, std::unique_ptr<Class>> classes_;  // by lower-case name
    std::vector<std::unique_ptr<Instance>> instances_;
    std::map<const pexfile::Function*, std::unique_ptr<Prepared>> prepared_;
    std::vector<Frame*> frames_;
    // The locals of running frames, taken and given back in call order from
    // blocks that never move: a frame's locals stay where they are while the
    // calls it makes take theirs, and a call allocates nothing once the
    // blocks exist.
    struct Mark {
        std::size_t block = 0, used = 0, size = 0;
        Value* base = nullptr;  // of the block
    };
    std::vector<std::vector<Value>> blocks_;
    Mark top_;
    Value* TakeLocals(std::size_t n, Mark& mark) {
        mark = top_;
        if (top_.used + n > top_.size) NextBlock(n);
        Value* locals = top_.base + top_.used;
        top_.used += n;
        return locals;
    }
    void NextBlock(std::size_t n);
    // A string or array left in a window is let go when the window is next
    // used, or with the machine.
    void GiveLocals(const Mark& mark) { top_ = mark; }
    struct Window {
        Machine& machine;
        Mark mark;
        Value* values;
        Window(Machine& m, std::size_t n) : machine(m), values(m.TakeLocals(n, mark)) {}
        ~Window() { machine.GiveLocals(mark); }
        Window(const Window&) = delete;
        Window& operator=(const Window&) = delete;
    };
    std::vector<std::vector<Value>> pool_;  // vectors of locals and arguments, kept for reuse
    std::set<std::string> unbound_;  // natives already reported
    std::uint64_t stepsLeft_ = 0;  // of the run's instruction limit
    bool trace_ = false;
    double clock_ = 0;
    std::mt19937 random_;
    struct Update {
        double due;
        Instance* object;
        double every;  // 0 for a single update
    };
    std::vector<Update> updates_;
};

// The base classes of the game a script may extend or name without
// supplying their compiled file: name and parent ("" for none).
struct BaseClass {
    const char* name;
    const char* parent;
};
const std::vector<BaseClass>& BaseClasses();

}  // namespace vm
