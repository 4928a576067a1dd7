// The interpreter against scripts laid out instruction by instruction
// (assembler.h): one table per family of behaviour, each row a script, what
// is run on it, and every line the run reports, in order.
#include <gtest/gtest.h>

#include <map>

#include "assembler.h"
#include "choices.h"
#include "machine.h"

namespace {

// Records what a run reports, one line each: traces as they are, errors
// and warnings with the source line of the innermost frame.
class Recorder : public vm::Host {
public:
    std::vector<std::string> lines;
    std::map<std::string, vm::Value> answers;  // "Class.Function" -> result

    // Answers only the names listed in answers, by exact spelling, and records each such call with
    // its arguments. For the rest it returns false and adds no line; the interpreter then reports
    // an unbound native through Report.
    bool Native(const vm::NativeCall& call, vm::Value& result) override {
        auto it = answers.find(std::string(call.className) + "." + std::string(call.function));
        if (it == answers.end()) return false;
        std::string text = "native " + std::string(call.className) + "." + std::string(call.function) + "(";
        for (std::size_t i = 0; i < call.args.size(); ++i) text += (i ? ", " : "") + vm::Text(call.args[i]);
        lines.push_back(text + ")");
        result = it->second;
        return true;
    }
    // This and Native append to the same list, so the expected lines of a case also fix the order
    // between native calls, traces and errors.
    void Report(const vm::Message& m) override {
        using K = vm::Message::Kind;
        switch (m.kind) {
        case K::Trace: lines.push_back(m.text); break;
        case K::Notification: lines.push_back("notification: " + m.text); break;
        case K::MessageBox: lines.push_back("box: " + m.text); break;
        case K::Error: lines.push_back("error: " + m.text + " (line " + std::to_string(m.line) + ")"); break;
        case K::Warning: lines.push_back("warning: " + m.text + " (line " + std::to_string(m.line) + ")"); break;
        case K::Step: lines.push_back("step " + std::to_string(m.line) + ": " + m.text); break;
        case K::Native: break;
        }
    }
};

// name, source and other are borrowed pointers. Many rows take c_str() of a temporary string,
// which lives until the end of the full expression, so such rows have to be written inside the
// call that uses them and not stored in a variable first.
struct Case {
    const char* name;
    const char* source;
    std::vector<std::string> expected;
    // What runs, in order, on an object of the first script: "Main" calls a
    // function, "@OnInit" sends an event, "+2.5" advances the clock,
    // "Script.Fn" calls a global.
    std::vector<std::string> steps = {"Main"};
    const char* other = nullptr;  // a second object's script, bound to the property Other
};

// Builds a host and a machine for each case, so variables, the clock and registered updates start
// anew. c.expected is not read here; the caller compares the returned lines.
std::vector<std::string> RunCase(const Case& c, vm::Limits limits = {}, bool trace = false) {
    Recorder host;
    host.answers["Game.GetPlayer"] = vm::Value();
    host.answers["VelkoToolsPluginScript.GetSpellType"] = vm::Value::Int(4);
    vm::Machine machine(host, limits);
    machine.TraceInstructions(trace);
    std::string first;
    for (const vmtest::AssembledFile& f : vmtest::Assemble(c.source)) {
        machine.Load(pexfile::Read(f.bytes));
        if (first.empty()) first = f.script;
    }
    vm::Instance& object = machine.Create(first, "Obj", 0x100);
    if (c.other) {
        vm::Instance& other = machine.Create(c.other, "Other", 0x200);
        // The first script has to declare a property Other that can hold this object. In a case
        // that names no other, the property stays None, which some rows use.
        EXPECT_TRUE(machine.SetProperty(object, "Other", vm::Value::Object(&other)));
    }
    // The sign tests come before the search for a dot, because "+2.5" contains one and would
    // otherwise be taken for a global call.
    for (const std::string& step : c.steps) {
        if (step[0] == '@') machine.Event(object, step.substr(1), {});
        else if (step[0] == '+') machine.Advance(std::stod(step.substr(1)));
        else if (const auto dot = step.find('.'); dot != std::string::npos)
            machine.CallStatic(step.substr(0, dot), step.substr(dot + 1), {});
        else machine.Call(object, step, {});
    }
    return host.lines;
}

// EXPECT_EQ does not stop the test, so the rows after a failing one still run, and the scoped
// trace puts the row's name into the failure.
void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunCase(c), c.expected);
    }
}

// A function Main of script T with locals, then `body`.
std::string Main(const std::string& locals, const std::string& body) {
    return ".script T\n.function Main\n" + locals + "\n" + body + "\n.end\n";
}

// Traces one value: `t` converted to String, then Debug.Trace.
constexpr const char* kTrace = R"(
cast ::s t
callstatic Debug Trace ::NoneVar ::s 0
)";

TEST(Vm, Arithmetic) {
    const std::string locals = ".local Int t\n.local String ::s\n.local Float f\n";
    auto trace = [&](const std::string& code) { return Main(locals, code + kTrace); };
    // 65536 * 65536 wraps to 0, so isub then gives -1; -29 / 6 is cut from -4.83 to -4, and -7
    // modulo 4 leaves -3. The rows that divide by zero give the destination a value first, so that
    // an unchanged result can be told from the default 0.
    Check({
        {"iadd wraps at 32 bits", trace("iadd t 2147483647 1").c_str(), {"-2147483648"}},
        {"isub and imul wrap", trace("imul t 65536 65536\nisub t t 1").c_str(), {"-1"}},
        {"idiv truncates toward zero", trace("idiv t -29 6").c_str(), {"-4"}},
        {"imod takes the dividend's sign", trace("imod t -7 4").c_str(), {"-3"}},
        {"division by zero keeps the destination", trace("assign t 5\nidiv t 1 0").c_str(),
         {"error: Divide by zero (line 8)", "5"}},
        {"modulo by zero keeps the destination", trace("assign t 6\nimod t 1 0").c_str(),
         {"error: Divide by zero (line 8)", "6"}},
        {"INT_MIN / -1 wraps", trace("idiv t -2147483648 -1").c_str(), {"-2147483648"}},
        {"ineg", trace("ineg t 7").c_str(), {"-7"}},
        {"fadd of an Int operand", Main(locals, "fadd f 1 0.5\ncast ::s f\ncallstatic Debug Trace ::NoneVar ::s 0").c_str(),
         {"1.500000"}},
        {"fdiv and fneg", Main(locals, "fdiv f 1.0 4.0\nfneg f f\ncast ::s f\ncallstatic Debug Trace ::NoneVar ::s 0").c_str(),
         {"-0.250000"}},
        {"fdiv by zero", Main(locals, "assign f 2.0\nfdiv f 1.0 0.0\ncast ::s f\ncallstatic Debug Trace ::NoneVar ::s 0").c_str(),
         {"error: Divide by zero (line 8)", "2.000000"}},
    });
}

TEST(Vm, Casts) {
    // Each row casts a literal into a local of a type, then to String.
    auto cast = [](const std::string& type, const std::string& value) {
        return Main(".local " + type + " t\n.local String ::s", "cast t " + value + kTrace);
    };
    // Other is not bound in this row, so the first cast finds None. up is declared as Base but
    // holds self, which still prints as T, and casting it back down gives the same object.
    const std::string objects = R"(.script T extends Base
.property Base Other auto ::Other_var
.var Base ::Other_var
.function Main
.local T down
.local Base up
.local String ::s
cast down ::Other_var
cast ::s down
callstatic Debug Trace ::NoneVar ::s 0
cast up self
cast ::s up
callstatic Debug Trace ::NoneVar ::s 0
cast down up
cast ::s down
callstatic Debug Trace ::NoneVar ::s 0
.end
.script Base extends Quest
)";
    const std::string arrays = Main(".local Int[] a\n.local String ::s\n.local Int[] nada\n.local Int n", R"(
array_create a 3
array_setelement a 1 42
cast ::s a
callstatic Debug Trace ::NoneVar ::s 0
cast ::s none
callstatic Debug Trace ::NoneVar ::s 0
cast nada a
array_length n nada
cast ::s n
callstatic Debug Trace ::NoneVar ::s 0
)");
    // Text is read as a number up to the first character that does not fit: " 2.5kg" gives 2.5,
    // and "0x1F" gives 0 because reading stops at the x. 3.0e10 is above the largest Int and is
    // held at 2147483647. None casts to Bool and String, but into Int it is an error and t reads
    // 0.
    Check({
        {"Float to Int truncates", cast("Int", "-1.9").c_str(), {"-1"}},
        {"Float to Int saturates", cast("Int", "3.0e10").c_str(), {"2147483647"}},
        {"String to Int: leading integer", cast("Int", "\"5 little dwarves!\"").c_str(), {"5"}},
        {"String to Int: no digits", cast("Int", "\"dwarves\"").c_str(), {"0"}},
        {"String to Int: hex is not read", cast("Int", "\"0x1F\"").c_str(), {"0"}},
        {"Bool to Int", cast("Int", "true").c_str(), {"1"}},
        {"String to Float", cast("Float", "\" 2.5kg\"").c_str(), {"2.500000"}},
        {"Int to Float", cast("Float", "117").c_str(), {"117.000000"}},
        {"Bool from a String", cast("Bool", "\"foo\"").c_str(), {"True"}},
        {"Bool from an empty String", cast("Bool", "\"\"").c_str(), {"False"}},
        {"Bool from 0.0", cast("Bool", "0.0").c_str(), {"False"}},
        {"Bool from None", cast("Bool", "none").c_str(), {"False"}},
        {"String from None", cast("String", "none").c_str(), {"None"}},
        {"Int from None is refused", cast("Int", "none").c_str(), {"error: Cannot cast from None to Int (line 5)", "0"}},
        {"object up, down, and down to a script it is not", objects.c_str(),
         {"None", "[T <Obj (00000100)>]", "[T <Obj (00000100)>]"}},
        {"array to String, None to String, Length of a cast array", arrays.c_str(), {"[0, 42, 0]", "None", "3"}},
    });
}

TEST(Vm, Comparisons) {
    auto cmp = [](const std::string& op, const std::string& a, const std::string& b) {
        return Main(".local Bool t\n.local String ::s", op + " t " + a + " " + b + kTrace);
    };
    // The ordering row depends on the folding: by raw character codes a capital B comes before a
    // small a, and the result would be False. None equals None but not 0, although None and 0.0
    // both cast to False.
    Check({
        {"strings equal without regard to case", cmp("cmp_eq", "\"MyString\"", "\"mYsTrInG\"").c_str(), {"True"}},
        {"Int equals Float by value", cmp("cmp_eq", "1", "1.0").c_str(), {"True"}},
        {"None equals None", cmp("cmp_eq", "none", "none").c_str(), {"True"}},
        {"None is not 0", cmp("cmp_eq", "none", "0").c_str(), {"False"}},
        {"Int against String compares text", cmp("cmp_eq", "5", "\"5\"").c_str(), {"True"}},
        {"Int less than Float", cmp("cmp_lt", "1", "1.5").c_str(), {"True"}},
        {"strings ordered by folded text", cmp("cmp_lt", "\"apple\"", "\"BANANA\"").c_str(), {"True"}},
        {"cmp_le on equal", cmp("cmp_le", "2", "2").c_str(), {"True"}},
        {"cmp_gt", cmp("cmp_gt", "-1", "0").c_str(), {"False"}},
        {"cmp_ge", cmp("cmp_ge", "3.5", "3").c_str(), {"True"}},
        {"not of an empty string", Main(".local Bool t\n.local String ::s", std::string("not t \"\"") + kTrace).c_str(),
         {"True"}},
    });
}

TEST(Vm, JumpsAndStrings) {
    // cond is index 2 and done index 7, so jmpf at 3 is written with the offset 4 and jmp at 6
    // with -4. The loop adds 0 to 4 into sum, which gives 10, and ends when i is 5.
    const std::string loop = Main(".local Int i\n.local Int sum\n.local Bool ::c\n.local String t\n.local String ::s", R"(
assign i 0
assign sum 0
cond:
cmp_lt ::c i 5
jmpf ::c done
iadd sum sum i
iadd i i 1
jmp cond
done:
strcat t "sum=" sum
strcat t t " i="
strcat t t i
)" + std::string(kTrace));
    // The editor's If/ElseIf shape: jmpf True +3 for an ElseIf True.
    const std::string branches = Main(".local Bool ::c\n.local String t\n.local String ::s", R"(
cmp_gt ::c 1 2
jmpf ::c 3
assign t "then"
jmp 5
jmpf true 3
assign t "elseif"
jmp 2
assign t "else"
)" + std::string(kTrace));
    // In the second row cmp_gt is False, so jmpf at index 1 goes 3 on to index 4. The jmpf there
    // tests true and falls through to "elseif", and jmp 2 at index 6 passes over the Else. In the
    // last row jmpt skips one assign, so t stays "no".
    Check({
        {"a While loop with strcat of Ints", loop.c_str(), {"sum=10 i=5"}},
        {"If / ElseIf True / Else as the editor writes it", branches.c_str(), {"elseif"}},
        {"jmpt on a non-empty string",
         Main(".local String t\n.local String ::s", "assign t \"no\"\njmpt \"x\" 2\nassign t \"fell\"\n" + std::string(kTrace)).c_str(),
         {"no"}},
    });
}

TEST(Vm, Arrays) {
    auto arr = [](const std::string& body) {
        return Main(".local Int[] a\n.local Int t\n.local String ::s\n.local Int[] n", "array_create a 4\n"
                    "array_setelement a 0 7\narray_setelement a 1 8\narray_setelement a 2 7\n" + body + kTrace);
    };
    // The find instructions take the array, the destination, the value and the start. From 1, Find
    // passes over the 7 at index 0 and gives 2; RFind from 1 gives 0, and a start of -1 means the
    // last element. A failed read stores the default, so t goes from 5 to 0, while a failed write
    // changes nothing. assign shares the array, so a 5 written through n is read through a.
    Check({
        {"length", arr("array_length t a").c_str(), {"4"}},
        {"new elements are the element type's default", arr("array_getelement t a 3").c_str(), {"0"}},
        {"Find from 0", arr("array_findelement a t 7 0").c_str(), {"0"}},
        {"Find from 1", arr("array_findelement a t 7 1").c_str(), {"2"}},
        {"Find of a missing value", arr("array_findelement a t 9 0").c_str(), {"-1"}},
        {"RFind from the end (-1)", arr("array_rfindelement a t 7 -1").c_str(), {"2"}},
        {"RFind from 1", arr("array_rfindelement a t 7 1").c_str(), {"0"}},
        {"Find with a start out of range", arr("array_findelement a t 7 9").c_str(),
         {"error: Array start index 9 is out of range (0-3) (line 11)", "-1"}},
        {"read out of range", arr("assign t 5\narray_getelement t a 4").c_str(),
         {"error: Array index 4 is out of range (0-3) (line 12)", "0"}},
        {"write out of range, then read back", arr("array_setelement a -1 3\narray_getelement t a 0").c_str(),
         {"error: Array index -1 is out of range (0-3) (line 11)", "7"}},
        {"length of None is 0", arr("array_length t n").c_str(), {"0"}},
        {"read of None", arr("array_getelement t n 0").c_str(),
         {"error: Cannot read element 0 of n, which is None (line 11)", "0"}},
        {"size 0 at run time", arr("array_create n 0\narray_length t n").c_str(),
         {"error: Cannot create an array of size 0 (1 to 128) (line 11)", "0"}},
        {"size from a variable", arr("assign t 9\narray_create n t\narray_length t n").c_str(), {"9"}},
        {"arrays are shared by assign", arr("assign n a\narray_setelement n 3 5\narray_getelement t a 3").c_str(), {"5"}},
    });
}

TEST(Vm, Calls) {
    // Other is bound to an object of Base, so the same call to Name gives "base" on it and "child"
    // on self, while callparent reaches the parent's version on self. The last call passes 2
    // arguments to a function with 1 parameter and is not made.
    const std::string calls = R"(.script T extends Base
.property Base Other auto ::Other_var
.var Base ::Other_var
.function Main
.local Int r
.local String ::s
callmethod Twice self r 21
cast ::s r
callstatic Debug Trace ::NoneVar ::s 0
callmethod Name ::Other_var ::s
callstatic Debug Trace ::NoneVar ::s 0
callmethod Name self ::s
callstatic Debug Trace ::NoneVar ::s 0
callparent Name ::s
callstatic Debug Trace ::NoneVar ::s 0
callstatic T Sum r 2 3
cast ::s r
callstatic Debug Trace ::NoneVar ::s 0
callmethod Twice self r 1 2
.end
.function Twice Int
.param Int n
.local Int ::t
imul ::t n 2
return ::t
.end
.function Name String
return "child"
.end
.function Sum Int global
.param Int a
.param Int b
.local Int ::t
iadd ::t a b
return ::t
.end
.script Base extends Quest
.function Name String
return "base"
.end
)";
    // Other stays None here. r is set to 9 first, so the traced 0 shows that the failed call
    // overwrote it with the Int default. "went on" shows that the failed propget does not end the
    // function.
    const std::string none = R"(.script T
.property T Other auto ::Other_var
.var T ::Other_var
.function Main
.local Int r
.local String ::s
assign r 9
callmethod Count ::Other_var r
cast ::s r
callstatic Debug Trace ::NoneVar ::s 0
propget Count ::Other_var r
callstatic Debug Trace ::NoneVar "went on" 0
callmethod Missing self ::NoneVar
.end
.function Count Int
return 1
.end
)";
    // An answered native is recorded each time, but the second GetFormFromFile adds no line,
    // because an unbound one is reported once. GetName is not in T, so the report names the parent
    // Quest, which has no script in this text.
    const std::string natives = R"(.script T extends Quest
.function Main
.local Int r
.local String ::s
.local Actor p
callstatic Game GetPlayer p
callstatic Game GetPlayer p
callstatic VelkoToolsPluginScript GetSpellType r none
cast ::s r
callstatic Debug Trace ::NoneVar ::s 0
callstatic Game GetFormFromFile p 20 "x.esp"
callstatic Game GetFormFromFile p 20 "x.esp"
callmethod GetName self ::s
.end
)";
    Check({
        {"self, another object, the parent's version, a global, and a wrong argument count", calls.c_str(),
         {"42", "base", "child", "base", "5",
          "error: Incorrect number of arguments passed to T.Twice(): 2 instead of 1, call not made (line 19)"},
         {"Main"}, "Base"},
        {"calls and properties on None: the error, None stored as the default, and execution goes on", none.c_str(),
         {"error: Cannot call Count() on a None object, aborting function call (line 8)",
          "warning: Assigning None to a non-object variable named \"r\" (line 8)", "0",
          "error: Cannot get property \"Count\" on a None object (line 11)", "went on",
          "error: Method Missing not found on T. Aborting call and returning None (line 13)"}},
        {"natives: answered by the host, unbound ones reported once with the default", natives.c_str(),
         {"native Game.GetPlayer()", "native Game.GetPlayer()", "native VelkoToolsPluginScript.GetSpellType(None)", "4",
          "error: Unbound native function \"GetFormFromFile\" called (Game.GetFormFromFile, returning None) (line 11)",
          "error: Unbound native function \"GetName\" called (Quest.GetName, returning \"\") (line 13)"}},
    });
}

TEST(Vm, Properties) {
    // Own autovar by name, a parent's autovar by name (the editor's shape),
    // another object's autovar through propset/propget, a full property's
    // getter and setter, and a read-only one.
    const std::string props = R"(.script T extends Base
.var Int ::Count_var = 3
.var T ::Other_var
.property Int Count auto ::Count_var
.property T Other auto ::Other_var
.property String Label
.get
.local String ::t
strcat ::t "label:" ::Count_var
return ::t
.end
.set String value
callstatic Debug Trace ::NoneVar value 0
.end
.property Int Fixed
.get
return 17
.end
.function Main
.local Int n
.local String ::s
iadd ::Count_var ::Count_var 1
cast ::Inherited_var 40
assign n 5
propset Count ::Other_var n
propget Count ::Other_var n
cast ::s n
callstatic Debug Trace ::NoneVar ::s 0
propget Label self ::s
callstatic Debug Trace ::NoneVar ::s 0
propset Label self "set!"
propget Inherited self n
cast ::s n
callstatic Debug Trace ::NoneVar ::s 0
propset Fixed self 1
propget Fixed self n
cast ::s n
callstatic Debug Trace ::NoneVar ::s 0
propget Nothing self n
.end
.script Base extends Quest
.var Int ::Inherited_var
.property Int Inherited auto ::Inherited_var
)";
    // Count_var starts at 3 and iadd makes it 4. The 5 goes into Count of the other object, so the
    // label still shows 4: the two objects have separate variables. T sets Inherited_var to 40
    // directly and reads it back through the parent's property. Fixed has no .set, so the propset
    // is refused and the getter still gives 17.
    Check({
        {"autovars, a parent's autovar, getter, setter, read-only", props.c_str(),
         {"5", "label:4", "set!", "40", "error: Property Fixed on object [T <Obj (00000100)>] is read-only (line 35)",
          "17", "error: Property Nothing not found on T (line 39)"},
         {"Main"}, "T"},
    });
}

TEST(Vm, States) {
    // GotoState as the editor compiles it, with onEndState in the old state
    // and onBeginState in the new; look-up in the current state, then the
    // empty state, then the parent's.
    const std::string compiled = R"(.script T extends Base auto Idle
.function GetState String
return ::State
.end
.function GotoState
.param String newState
callmethod onEndState self ::NoneVar
assign ::State newState
callmethod onBeginState self ::NoneVar
.end
.function onBeginState
.end
.function onEndState
.end
.function Who String
return "empty"
.end
.function Main
.local String ::s
callmethod Who self ::s
callstatic Debug Trace ::NoneVar ::s 0
callmethod GotoState self ::NoneVar "Busy"
callmethod Who self ::s
callstatic Debug Trace ::NoneVar ::s 0
callmethod Only self ::s
callstatic Debug Trace ::NoneVar ::s 0
callmethod GetState self ::s
callstatic Debug Trace ::NoneVar ::s 0
callmethod GotoState self ::NoneVar ""
callmethod Who self ::s
callstatic Debug Trace ::NoneVar ::s 0
.end
.state Idle
.function Who String
return "idle"
.end
.function onEndState
callstatic Debug Trace ::NoneVar "leaving idle" 0
.end
.state Busy
.function Who String
return "busy"
.end
.function onBeginState
callstatic Debug Trace ::NoneVar "entered busy" 0
.end
.function onEndState
callstatic Debug Trace ::NoneVar "leaving busy" 0
.end
.script Base extends Quest
.function Only String
return "base"
.end
)";
    // A script without its own GotoState (Caprica's shape, or one that
    // extends another): the interpreter's, with the same events.
    const std::string supplied = R"(.script T extends Quest
.function Main
.local String ::s
callmethod GotoState self ::NoneVar "On"
callmethod GetState self ::s
callstatic Debug Trace ::NoneVar ::s 0
.end
.state On
.function onBeginState
callstatic Debug Trace ::NoneVar "on" 0
.end
)";
    // The object starts in Idle, from the auto clause. GotoState calls onEndState before it
    // assigns ::State and onBeginState after, so each is looked up in its own state: "leaving
    // idle", then "entered busy". Going to "" leaves Busy, and the empty state's onBeginState is
    // silent, so "empty" from Who comes next. In the second row the interpreter's own GotoState
    // sends onBeginState too.
    Check({
        {"compiled GotoState, state look-up, the parent's function", compiled.c_str(),
         {"idle", "leaving idle", "entered busy", "busy", "base", "Busy", "leaving busy", "empty"}},
        {"GotoState and GetState supplied", supplied.c_str(), {"on", "On"}},
    });
}

TEST(Vm, Events) {
    const std::string updates = R"(.script T extends Quest
.var Int ::n
.function OnInit
callstatic Debug Trace ::NoneVar "init" 0
callmethod RegisterForSingleUpdate self ::NoneVar 2.0
.end
.function OnUpdate
.local String ::s
iadd ::n ::n 1
strcat ::s "update " ::n
callstatic Debug Trace ::NoneVar ::s 0
callmethod RegisterForSingleUpdate self ::NoneVar 2.0
.end
.function Waits
callstatic Debug Trace ::NoneVar "waiting" 0
callstatic Utility Wait ::NoneVar 2.5
callstatic Debug Trace ::NoneVar "woke" 0
callstatic Debug Notification ::NoneVar "note"
callstatic Debug MessageBox ::NoneVar "box"
.end
)";
    // Updates are 2 seconds apart from OnInit at 0, so "+4.5" runs those at 2 and 4. Waits then
    // sleeps from 4.5 to 7.0, and the update at 6 comes between "waiting" and "woke". The script
    // has no OnHit, and sending that event reports nothing.
    Check({
        {"OnInit, then updates on the virtual clock, also while a script waits", updates.c_str(),
         {"init", "update 1", "update 2", "waiting", "update 3", "woke", "notification: note", "box: box"},
         {"@OnInit", "@OnHit", "+4.5", "Waits"}},
    });
}

TEST(Vm, EditorShapes) {
    // The shapes of the editor's compiler: implicit conversions as casts
    // into temps, ::NoneVar, the materialised default of an omitted
    // argument, Find with `cast ::t none`, a copy into a temp before
    // propset and array_setelement, a Set accessor with no return.
    const std::string shapes = R"(.script T extends Quest
.var Float ::Value_var
.property Float Value
.get
return ::Value_var
.end
.set Float value
assign ::Value_var value
.end
.function Main
.local Float f
.local Bool b
.local Quest[] qs
.local Int i
.local Float ::temp0
.local Bool ::temp1
.local Quest[] ::temp2
.local Quest ::temp3
.local Int ::temp4
.local String ::temp5
cast ::temp0 117
assign f ::temp0
cast ::temp1 "foo"
assign b ::temp1
array_create ::temp2 3
assign qs ::temp2
assign ::temp3 self
array_setelement qs 2 ::temp3
cast ::temp3 none
array_findelement qs ::temp4 ::temp3 0
cast ::temp5 ::temp4
callstatic Debug Trace ::NoneVar ::temp5 0
array_rfindelement qs ::temp4 self -1
cast ::temp5 ::temp4
callstatic Debug Trace ::NoneVar ::temp5 0
assign ::temp0 f
propset Value self ::temp0
propget Value self ::temp0
cast ::temp5 ::temp0
callstatic Debug Trace ::NoneVar ::temp5 0
cast ::temp5 b
callstatic Debug Trace ::NoneVar ::temp5 0
.end
)";
    // qs is [None, None, self], so Find of None from 0 gives 0 and RFind of self from the end
    // gives 2. 117 goes through the Set accessor into ::Value_var and back through Get, and the
    // non-empty "foo" makes b True.
    Check({{"implicit casts, Find of None, accessors", shapes.c_str(), {"0", "2", "117.000000", "True"}}});
}

TEST(Vm, NoneIntoAValue) {
    // t holds 4 before None is stored, so the traced 0 shows that the default replaced the old
    // value.
    Check({{"the warning and the type's default",
            Main(".local Int t\n.local String ::s", "assign t 4\nassign t none" + std::string(kTrace)).c_str(),
            {"warning: Assigning None to a non-object variable named \"t\" (line 6)", "0"}}});
}

TEST(Vm, Limits) {
    const std::string loop = Main(".local Int i", "assign i 0\nagain:\niadd i i 1\njmp again");
    // The call is the only instruction of Main, so the depth limit of 10 is reached long before
    // 1000 instructions have run.
    const std::string deep = ".script T\n.function Main\ncallmethod Main self ::NoneVar\n.end\n";
    // t doubles at each pass, from 2 bytes to 512 after eight, and the ninth strcat would make
    // 1024, over the limit of 1000.
    const std::string longText = Main(".local String t", "assign t \"ab\"\nagain:\nstrcat t t t\njmp again");
    vm::Limits limits;
    limits.instructions = 1000;
    limits.callDepth = 10;
    limits.stringSize = 1000;
    // The expected list inside the Case stays empty because RunCase does not look at it, and steps
    // falls back to "Main".
    EXPECT_EQ(RunCase({"", loop.c_str(), {}}, limits),
              (std::vector<std::string>{"error: the instruction limit of 1000 was reached: the loop of T.Main() from "
                                        "line 6 to line 7 did not end (line 7)"}));
    EXPECT_EQ(RunCase({"", deep.c_str(), {}}, limits),
              (std::vector<std::string>{"error: the call depth limit of 10 was reached calling T.Main() (line 3)"}));
    // Main asks for an update at 1.0, inside the "+2" step. OnUpdate then asks for the next one
    // after 0.0 seconds, so the clock stands still and only the update limit ends the step.
    const std::string rearm = ".script T extends Quest\n.function OnUpdate\n"
                              "callmethod RegisterForSingleUpdate self ::NoneVar 0.0\n.end\n"
                              ".function Main\ncallmethod RegisterForSingleUpdate self ::NoneVar 1.0\n.end\n";
    limits.updates = 50;
    EXPECT_EQ(RunCase({"", rearm.c_str(), {}, {"Main", "+2"}}, limits),
              (std::vector<std::string>{"error: the update limit of 50 was reached: updates registered again at once "
                                        "stop here (line 0)"}));
    EXPECT_EQ(RunCase({"", longText.c_str(), {}}, limits),
              (std::vector<std::string>{"error: the string size limit of 1000 bytes was reached (line 6)"}));
}

TEST(Vm, StackAndTrace) {
    // An error's stack names each frame as the game's log does; --trace
    // gives every instruction with its line.
    struct Stacks : vm::Host {
        std::vector<vm::StackFrame> stack;
        bool Native(const vm::NativeCall&, vm::Value&) override { return false; }
        // An error replaces the stack of the one before, so the checks on a call have to come
        // before the next call is made.
        void Report(const vm::Message& m) override {
            if (m.kind == vm::Message::Kind::Error) stack = m.stack;
        }
    } host;
    vm::Machine machine(host);
    const std::string text = ".script T extends Quest\n.function Main\ncallmethod Inner self ::NoneVar\n.end\n"
                             ".function Inner\n.local Int t\nidiv t 1 0\n.end\n.function Solo None global\nidiv ::NoneVar 1 0\n.end\n";
    machine.Load(pexfile::Read(vmtest::Assemble(text)[0].bytes));
    vm::Instance& obj = machine.Create("T", "MyQuest", 0xD62);
    machine.Call(obj, "Main", {});
    ASSERT_EQ(host.stack.size(), 2u);
    EXPECT_EQ(host.stack[0].text, "[T <MyQuest (00000D62)>].T.Inner() - \"T.psc\" Line 7");
    EXPECT_EQ(host.stack[1].text, "[T <MyQuest (00000D62)>].T.Main() - \"T.psc\" Line 3");
    // A global function runs on no object, so its frame has an unknown self, and with no caller it
    // is the only frame.
    machine.CallStatic("T", "Solo", {});
    ASSERT_EQ(host.stack.size(), 1u);
    EXPECT_EQ(host.stack[0].text, "<unknown self>.T.Solo() - \"T.psc\" Line 10");

    const std::string two = Main(".local Int t", "iadd t 1 2\ncallstatic Debug Trace ::NoneVar \"x\" 0");
    EXPECT_EQ(RunCase({"", two.c_str(), {}}, {}, true),
              (std::vector<std::string>{"step 4: iadd t 1 2", "step 5: callstatic Debug Trace ::NoneVar \"x\" 0", "x"}));
}

TEST(Vm, SeededRandomAndMath) {
    const std::string text = Main(".local Int r\n.local Float f\n.local String ::s", R"(
callstatic Math Floor r -1.5
cast ::s r
callstatic Debug Trace ::NoneVar ::s 0
callstatic Math pow f 2.0 10.0
cast ::s f
callstatic Debug Trace ::NoneVar ::s 0
callstatic Math cos f 180.0
cast ::s f
callstatic Debug Trace ::NoneVar ::s 0
callstatic Utility RandomInt r 1 6
)");
    // Floor goes down, so -1.5 gives -2, where a cut toward zero would give -1. cos takes degrees,
    // so 180 gives -1. The result of RandomInt is not traced; the row only shows that the call
    // adds no error line.
    Check({{"Floor, pow, cos in degrees", text.c_str(), {"-2", "1024.000000", "-1.000000"}}});
}

}  // namespace
