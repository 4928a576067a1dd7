// The scenario's scripts in the interpreter (vm/), with the scenario's forms
// as objects of the game's classes and VelkoToolsPluginScript's functions
// called through the simulated host exactly as single calls are (calls.h):
// arguments converted to the cells the script machine passes, the result
// read back, the fields that changed and the counts left out of balance.

#include "simulator/script_runs.h"

#include <bit>
#include <cmath>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "machine.h"
#include "testhost/sim.h"

namespace simulator {

namespace {

using Json = nlohmann::ordered_json;

std::string Lower(std::string s) { return vm::Lower(s); }

// One [[script]] table. Without an object the script is only loaded, which is enough for calling
// its global functions or for other scripts to build on it.
struct ScriptSpec {
    std::size_t line = 0;
    std::string pex;
    std::string object;
    std::vector<std::pair<std::string, Toml>> properties;
};

// One [[run]] table: a call, an event, or neither when it only moves time forward.
struct RunSpec {
    std::size_t line = 0;
    std::string call;    // "Obj.Func(args)"
    std::string event;   // "OnInit"
    std::string object;  // for an event
    double advance = 0;
    // Absent means the traces are not checked. An empty list is an expectation too: the run must
    // trace nothing.
    std::optional<std::vector<std::string>> expectTrace;
    std::vector<std::pair<std::string, Toml>> expect;  // "Form.field" or "Object.Property" -> value
};

// Everything the script keys of a scenario say. Fields left out of [sandbox] keep the defaults of
// vm::Limits and the seed 0. The natives stay as TOML, since the type to convert to is known only
// when a script calls one.
struct Sandbox {
    vm::Limits limits;
    std::uint32_t seed = 0;
    std::vector<ScriptSpec> scripts;
    std::vector<RunSpec> runs;
    std::map<std::string, Toml> natives;  // "class.function" in lower case -> returns
};

// The separator stays on the end so that a relative path can simply be appended: "runs/a.toml"
// gives "runs/" and "a.toml" gives an empty text.
std::string Folder(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string TextOf(const Toml& v, const std::string& file, const char* what) {
    if (!v.is_string()) throw InputError(file, LineOf(v), std::string(what) + " must be a text");
    return v.as_string().str;
}

// The scenario's own reader has read the file already; a scenario built
// into the program (the first example) has no file and no scripts.
Sandbox ReadSandbox(const std::string& file) {
    Sandbox s;
    if (!std::ifstream(file)) return s;
    Toml root;
    try {
        root = toml::parse(file);
    } catch (const std::exception& e) {
        throw InputError(file, 0, "malformed TOML");
    }
    if (!root.is_table()) return s;
    // Keys that are not about scripts are passed over here; the scenario's own reader deals with
    // them.
    for (const auto& [key, value] : root.as_table()) {
        if (key == "sandbox") {
            for (const auto& [field, v] : value.as_table()) {
                // The sign is checked before the cast to unsigned, where -1 would turn into
                // 18446744073709551615 and lift a limit instead of setting it.
                if (!v.is_integer() || v.as_integer() < 0)
                    throw InputError(file, LineOf(v), "sandbox." + field + " must be a whole number of at least 0");
                const auto n = static_cast<std::uint64_t>(v.as_integer());
                if (field == "seed") s.seed = static_cast<std::uint32_t>(n);
                else if (field == "instructions") s.limits.instructions = n;
                else if (field == "call_depth") s.limits.callDepth = static_cast<std::size_t>(n);
                else if (field == "array_size") s.limits.arraySize = static_cast<std::size_t>(n);
                else if (field == "string_size") s.limits.stringSize = static_cast<std::size_t>(n);
                else if (field == "updates") s.limits.updates = static_cast<std::size_t>(n);
                else
                    throw InputError(file, LineOf(v), "unknown field '" + field +
                                                          "' in [sandbox] (seed, instructions, call_depth, array_size, string_size, updates)");
            }
        } else if (key == "native") {
            if (!value.is_table()) throw InputError(file, LineOf(value), "natives are written [native.\"Class.Function\"]");
            // The quotes in [native."Game.GetPlayer"] make the dotted name one key. Without them
            // TOML nests a table GetPlayer inside Game, and Game is then refused for having no
            // returns.
            for (const auto& [name, table] : value.as_table()) {
                if (!table.is_table() || !table.contains("returns"))
                    throw InputError(file, LineOf(table), "native " + name + " needs returns = value");
                // The key is put in lower case here and again at the lookup in Runner::Native, so
                // the two have to stay alike.
                s.natives[Lower(name)] = table.at("returns");
            }
        } else if (key == "script") {
            if (!value.is_array()) throw InputError(file, LineOf(value), "scripts are written as [[script]] tables");
            for (const Toml& t : value.as_array()) {
                ScriptSpec entry;
                entry.line = LineOf(t);
                for (const auto& [field, v] : t.as_table()) {
                    if (field == "pex") entry.pex = TextOf(v, file, "pex");
                    else if (field == "object") entry.object = TextOf(v, file, "object");
                    else if (field == "properties" && v.is_table())
                        for (const auto& [p, pv] : v.as_table()) entry.properties.push_back({p, pv});
                    else
                        throw InputError(file, LineOf(v), "unknown field '" + field + "' in a script (pex, object, properties)");
                }
                if (entry.pex.empty()) throw InputError(file, entry.line, "a script needs pex = \"path/Name.pex\"");
                // Properties belong to an instance, and a script without an object has none to set
                // them on.
                if (entry.object.empty() && !entry.properties.empty())
                    throw InputError(file, entry.line, "properties need an object");
                s.scripts.push_back(std::move(entry));
            }
        } else if (key == "run") {
            if (!value.is_array()) throw InputError(file, LineOf(value), "runs are written as [[run]] tables");
            for (const Toml& t : value.as_array()) {
                RunSpec r;
                r.line = LineOf(t);
                for (const auto& [field, v] : t.as_table()) {
                    if (field == "call") r.call = TextOf(v, file, "call");
                    else if (field == "event") r.event = TextOf(v, file, "event");
                    else if (field == "object") r.object = TextOf(v, file, "object");
                    else if (field == "advance" && (v.is_floating() || v.is_integer()))
                        r.advance = v.is_floating() ? v.as_floating() : static_cast<double>(v.as_integer());
                    else if (field == "expect_trace" && v.is_array()) {
                        // The optional is filled before the loop so that expect_trace = [] still
                        // counts as an expectation.
                        r.expectTrace.emplace();
                        for (const Toml& line : v.as_array()) r.expectTrace->push_back(TextOf(line, file, "a trace line"));
                    } else if (field == "expect" && v.is_table()) {
                        for (const auto& [k, ev] : v.as_table()) r.expect.push_back({k, ev});
                    } else {
                        throw InputError(file, LineOf(v), "unknown field '" + field +
                                                              "' in a run (call, event, object, advance, expect_trace, expect)");
                    }
                }
                // Equal emptiness means both or neither were given. Both is always refused;
                // neither is accepted only with a positive advance. So advance = 5 alone is a run,
                // and advance = 0 alone is not.
                if (r.call.empty() == r.event.empty() && !(r.call.empty() && r.advance > 0))
                    throw InputError(file, r.line, "a run has either call = \"Object.Function()\" or event = \"OnInit\"");
                s.runs.push_back(std::move(r));
            }
        }
    }
    // The default table of toml11 is unordered, so the sort by line makes the order of the file
    // certain. Order matters: a script's properties can name only objects made before it, and each
    // run acts on the state left by the one before.
    std::stable_sort(s.scripts.begin(), s.scripts.end(), [](auto& a, auto& b) { return a.line < b.line; });
    std::stable_sort(s.runs.begin(), s.runs.end(), [](auto& a, auto& b) { return a.line < b.line; });
    return s;
}

// What one run reported, for the text and the JSON.
struct RunLog {
    std::vector<std::string> traces;
    Json events = Json::array();
};

// Joins the script machine to the simulated plugin. The machine calls back through Native and
// Report while Run is driving it, so both work on the log of the current run.
class Runner : public vm::Host {
public:
    // The host, plugin, world and sandbox are kept as references and must outlive the Runner; the
    // file name and options are copied.
    Runner(testhost::Host& host, const StartedPlugin& plugin, const World& world, const std::string& file,
           const Sandbox& sandbox, const ScriptOptions& options)
        : host_(host), plugin_(plugin), world_(world), file_(file), sandbox_(sandbox), options_(options),
          machine_(*this, sandbox.limits) {
        machine_.Seed(sandbox.seed);
        machine_.TraceInstructions(options.trace);
        // Each form of the scenario gets its script object before any script is loaded, so that
        // properties and calls can name it at once.
        for (const World::Form& f : world.Forms()) {
            const void* form = world.Find(f.name);
            std::string cls = world.ClassOf(form);
            // A form whose class the machine does not know still becomes an object, with just what
            // Form offers.
            if (!machine_.FindClass(cls)) cls = "Form";
            vm::Instance& object = machine_.Create(cls, f.name, f.formId);
            // The hostData pointer is the way back from an object to its form, used when a script
            // passes the object to the plugin. The map forms_ goes the other way, for forms the
            // plugin returns.
            object.hostData = form;
            forms_[form] = &object;
            names_[Lower(f.name)] = &object;
        }
    }

    void Load(const ScriptSpec& entry, std::uint32_t formId) {
        // A script's path is taken from the folder of the scenario first, and from the working
        // directory only if nothing opens there. If neither opens, the first path is the one
        // handed to the machine and named in its message.
        std::string path = Folder(file_) + entry.pex;
        if (!std::ifstream(path) && std::ifstream(entry.pex)) path = entry.pex;
        const vm::Class* cls = nullptr;
        // Failures of the machine are turned into InputError so that they carry the scenario's
        // line for this script.
        try {
            cls = &machine_.Load(path);
        } catch (const pexfile::ReadError& e) {
            throw InputError(file_, entry.line, e.what());
        } catch (const std::runtime_error& e) {
            throw InputError(file_, entry.line, e.what());
        }
        if (entry.object.empty()) return;
        // Forms and script objects share one set of names, compared in lower case. A second use of
        // a name would make calls and expectations ambiguous, so it is refused.
        if (names_.count(Lower(entry.object)))
            throw InputError(file_, entry.line, "'" + entry.object + "' already names a form or an object");
        vm::Instance* object = nullptr;
        try {
            object = &machine_.Create(cls->name, entry.object, formId);
        } catch (const std::runtime_error& e) {
            throw InputError(file_, entry.line, e.what());
        }
        // The name is entered before the properties are set, so a property may refer to the object
        // itself.
        names_[Lower(entry.object)] = object;
        for (const auto& [name, v] : entry.properties) {
            // The declared type steers the conversion: the text "Sparks" becomes a form for an
            // object property and stays a text for a String property.
            const vm::Value value = FromToml(v, PropertyType(*object, name, LineOf(v)), LineOf(v));
            if (!machine_.SetProperty(*object, name, value))
                throw InputError(file_, LineOf(v), "the script " + cls->name + " has no property " + name);
        }
    }

    // Runs one entry to its end: first the call or event, then the advance of time, and the
    // expectations last, so they see what both have done. Results go to the counters in result and
    // one record to runs.
    void Run(const RunSpec& r, ScriptRunsResult& result, Json& runs) {
        // Starts an empty log so that traces of earlier runs do not count towards this run's
        // expectations.
        log_ = RunLog{};
        const std::string title = !r.call.empty() ? r.call : !r.event.empty() ? r.event : "advance";
        if (!options_.json) std::printf("run line %zu  %s\n", r.line, title.c_str());
        if (!r.call.empty()) Call(r);
        else if (!r.event.empty()) {
            vm::Instance& object = ObjectFor(r.object, r.line);
            machine_.Event(object, r.event, {});
        }
        if (r.advance > 0) machine_.Advance(r.advance);
        Json run{{"line", r.line}, {"run", title}, {"traces", log_.traces}, {"events", log_.events}};
        Json checks = Json::array();
        // Counts one expectation and reports it for people or for the JSON. A missed one does not
        // stop the run, so every expectation of the run gets its verdict. The line noted is that
        // of the run, not of the single expectation.
        auto check = [&](const std::string& what, bool met, const std::string& got) {
            ++(met ? result.met : result.missed);
            if (!met) result.missedLines.push_back(file_ + ":" + std::to_string(r.line) + ": " + what + " was not met");
            if (!options_.json)
                std::printf("  %s: %s\n", what.c_str(), met ? "met" : ("MISMATCH: got " + got).c_str());
            checks.push_back({{"expect", what}, {"met", met}, {"got", got}});
        };
        if (r.expectTrace) {
            std::string got;
            for (const std::string& t : log_.traces) got += (got.empty() ? "" : " | ") + t;
            // The traces must agree in number, order and text. The joined text, such as "a | b",
            // is only for showing.
            check("expect_trace", log_.traces == *r.expectTrace, got.empty() ? "no trace" : got);
        }
        for (const auto& [key, want] : r.expect) {
            std::string got;
            // Expect throws InputError for a key that names nothing, so a misspelt key ends the
            // scenario instead of counting as a miss.
            const bool met = Expect(key, want, LineOf(want), &got);
            check("expect " + key + " = " + toml::format(want), met, got);
        }
        run["expectations"] = checks;
        runs.push_back(run);
        ++result.runs;
    }

    std::vector<std::string> faults;

    void NoteScriptObject(vm::Instance* object) { scriptObjects_.push_back(object); }
    // A form of the scenario or a script object, by name; null if none.
    vm::Instance* Named(const std::string& name) {
        auto it = names_.find(Lower(name));
        return it == names_.end() ? nullptr : it->second;
    }

    // vm::Host
    bool Native(const vm::NativeCall& call, vm::Value& result) override {
        // Calls into the plugin really go to the host. Other natives are answered from the
        // scenario's [native] tables, and false says that there is no answer.
        if (vm::SameName(call.className, "VelkoToolsPluginScript")) return Plugin(call, result);
        auto it = sandbox_.natives.find(Lower(std::string(call.className) + "." + std::string(call.function)));
        if (it == sandbox_.natives.end()) return false;
        // Converted anew at each call, because the result type comes from the caller. A value that
        // does not fit it throws InputError with the line of the returns value.
        result = FromToml(it->second, call.resultType, LineOf(it->second));
        return true;
    }

    // Takes all messages of the machine. Each is stored in the log whatever the output mode, and
    // printed only in text mode.
    void Report(const vm::Message& m) override {
        using K = vm::Message::Kind;
        const char* label = "";
        switch (m.kind) {
        case K::Trace: label = "trace"; log_.traces.push_back(m.text); break;
        case K::Notification: label = "notification"; break;
        case K::MessageBox: label = "message box"; break;
        case K::Error: label = "error"; break;
        case K::Warning: label = "warning"; break;
        case K::Step: label = "step"; break;
        case K::Native: label = "native"; break;
        }
        Json e{{"kind", label}, {"text", m.text}};
        // A place is recorded only for steps, errors and warnings; the other kinds carry just
        // their text and, if there is one, the stack.
        if (m.kind == K::Step || m.kind == K::Error || m.kind == K::Warning)
            e["where"] = m.script + "." + m.function + "() line " + std::to_string(m.line);
        if (!m.stack.empty()) {
            Json stack = Json::array();
            for (const vm::StackFrame& f : m.stack) stack.push_back(f.text);
            e["stack"] = stack;
        }
        log_.events.push_back(e);
        // In JSON mode standard output must hold nothing but the document, so the printing below
        // is skipped.
        if (options_.json) return;
        if (m.kind == K::Step) {
            std::printf("    %s.%s() line %u: %s\n", m.script.c_str(), m.function.c_str(), m.line, m.text.c_str());
            return;
        }
        std::printf("    %s: %s\n", label, m.text.c_str());
        for (const vm::StackFrame& f : m.stack) std::printf("        %s\n", f.text.c_str());
    }

private:
    // An event without an object goes to the only script object, if there is exactly one. With
    // none or several the choice would be a guess, so the scenario has to name it. Forms are not
    // counted but can be named.
    vm::Instance& ObjectFor(const std::string& name, std::size_t line) {
        if (name.empty()) {
            if (scriptObjects_.size() == 1) return *scriptObjects_.front();
            throw InputError(file_, line, "name the object the event goes to: object = \"...\"");
        }
        auto it = names_.find(Lower(name));
        if (it == names_.end()) throw InputError(file_, line, "no object or form named '" + name + "'");
        return *it->second;
    }

    // Splits "Object.Function(arguments)" and calls it on an object or, failing that, as a global
    // function of a script.
    void Call(const RunSpec& r) {
        const std::string& text = r.call;
        const std::size_t dot = text.find('.');
        const std::size_t open = text.find('(');
        // The last closing bracket is taken, so one inside a quoted argument does not cut the list
        // short. The first dot must come before the bracket: in Obj.Set(1.5) it is the one after
        // Obj, while Set(1.5) is refused.
        const std::size_t close = text.rfind(')');
        std::vector<std::string> words;
        if (dot == std::string::npos || open == std::string::npos || close == std::string::npos || dot > open ||
            close < open || !SplitArguments(std::string_view(text).substr(open + 1, close - open - 1), &words))
            throw InputError(file_, r.line, "a call is written Object.Function(arguments), not '" + text + "'");
        auto trim = [](std::string t) {
            // A text of blanks only ends up empty: the first erase removes it all, and in the
            // second npos + 1 wraps to 0.
            t.erase(0, t.find_first_not_of(" \t"));
            t.erase(t.find_last_not_of(" \t") + 1);
            return t;
        };
        const std::string objectName = trim(text.substr(0, dot));
        const std::string function = trim(text.substr(dot + 1, open - dot - 1));
        std::vector<vm::Value> args;
        for (const std::string& w : words) args.push_back(Literal(w, r.line));
        // An object is tried before a script, so where both have the same name the call goes to
        // the object.
        if (vm::Instance* object = Named(objectName)) {
            machine_.Call(*object, function, std::move(args));
            return;
        }
        if (machine_.FindClass(objectName)) {
            machine_.CallStatic(objectName, function, std::move(args));
            return;
        }
        throw InputError(file_, r.line, "no object, form or script named '" + objectName + "'");
    }

    // An argument of a run's call, as a script writes a literal.
    vm::Value Literal(const std::string& w, std::size_t line) {
        std::uint32_t bits = 0;
        // ParseInt delivers the raw 32 bits, and the cast reads them as signed: 0xFFFFFFFF becomes
        // -1.
        if (ParseInt(w, &bits) == Parsed::kOk) return vm::Value::Int(static_cast<std::int32_t>(bits));
        if (ParseFloat(w, &bits) == Parsed::kOk) return vm::Value::Float(std::bit_cast<float>(bits));
        // The length is checked so that a single quote mark does not count as both the opening and
        // the closing one. The quotes are dropped and the text between is taken as it stands.
        if (w.size() >= 2 && w.front() == '"' && w.back() == '"') return vm::Value::String(w.substr(1, w.size() - 2));
        if (vm::SameName(w, "True") || vm::SameName(w, "False")) return vm::Value::Bool(vm::SameName(w, "True"));
        if (vm::SameName(w, "None")) return {};
        if (vm::Instance* object = Named(w)) return vm::Value::Object(object);
        throw InputError(file_, line, "'" + w + "' is no literal and names no form or object");
    }

    vm::Type PropertyType(vm::Instance& object, const std::string& name, std::size_t line) {
        // Starts at the object's own class and climbs to the parents, so an inherited property is
        // found and the nearest declaration wins. Classes with no compiled script behind them have
        // no properties to look at and are passed over.
        for (const vm::Class* c = object.cls; c; c = c->parent) {
            if (!c->object) continue;
            if (const pexfile::Property* p = c->object->FindProperty(name)) return vm::Type::Parse(p->type);
        }
        throw InputError(file_, line, "the script " + object.cls->name + " has no property " + name);
    }

    // A value written in the scenario for a destination of a type: numbers,
    // texts, True/False, form and object names, arrays of them.
    vm::Value FromToml(const Toml& v, const vm::Type& type, std::size_t line) {
        if (type.array) {
            if (v.is_string() && v.as_string().str == "None") return {};
            if (!v.is_array()) throw InputError(file_, line, "a " + type.Text() + " is written as an array [a, b]");
            auto array = std::make_shared<vm::Array>();
            array->element = type.Element();
            // Each item is converted by the element type and reports its own line. An array inside
            // an array is refused, as the element type is no array itself.
            for (const Toml& e : v.as_array()) array->items.push_back(FromToml(e, array->element, LineOf(e)));
            return vm::Value::Of(array);
        }
        vm::Value out;
        if (v.is_integer()) out = vm::Value::Int(static_cast<std::int32_t>(v.as_integer()));
        else if (v.is_floating()) out = vm::Value::Float(static_cast<float>(v.as_floating()));
        else if (v.is_boolean()) out = vm::Value::Bool(v.as_boolean());
        else if (v.is_string() && type.base == vm::Type::Base::Object) {
            const std::string name = v.as_string().str;
            if (name == "None") return {};
            vm::Instance* object = Named(name);
            if (!object) throw InputError(file_, line, "no form or object named '" + name + "'");
            // The cast is not reached for objects, so the class is checked here: the object must
            // be of the wanted class or a child of it.
            if (!vm::IsA(object, type.className))
                throw InputError(file_, line, "'" + name + "' is a " + object->cls->name + ", which is no " + type.className);
            return vm::Value::Object(object);
        } else if (v.is_string()) out = vm::Value::String(v.as_string().str);
        else throw InputError(file_, line, "a value must be a number, a text, true or false, or an array");
        bool ok = true;
        vm::Value converted = vm::Cast(out, type, &ok);
        if (!ok) throw InputError(file_, line, toml::format(v) + " is no " + type.Text());
        return converted;
    }

    // Gives the object that stands for a form the plugin returned. The same form always gives the
    // same object, so scripts can compare results. A form met for the first time gets a new
    // object, kept in forms_ for the next time.
    vm::Value FromForm(const void* form) {
        if (!form) return {};
        auto it = forms_.find(form);
        if (it != forms_.end()) return vm::Value::Object(it->second);
        std::string cls = world_.ClassOf(form);
        if (!machine_.FindClass(cls)) cls = "Form";
        // Such an object gets the id 0 and stays out of names_, so runs cannot address it by name.
        vm::Instance& object = machine_.Create(cls, world_.NameOf(form), 0);
        object.hostData = form;
        forms_[form] = &object;
        return vm::Value::Object(&object);
    }

    // Texts are quoted and arrays written out item by item, such as ["a", 2]. Floats go through
    // FloatText by their bits, which matches how the checker writes them.
    std::string Shown(const vm::Value& v) {
        if (v.kind == vm::Value::Kind::String) return "\"" + v.s + "\"";
        if (v.kind == vm::Value::Kind::Object) return v.object->name;
        if (v.kind == vm::Value::Kind::Array) {
            std::string out = "[";
            for (std::size_t i = 0; i < v.array->items.size(); ++i) out += (i ? ", " : "") + Shown(v.array->items[i]);
            return out + "]";
        }
        if (v.kind == vm::Value::Kind::Float) return FloatText(std::bit_cast<std::uint32_t>(v.f));
        return vm::Text(v);
    }

    // Answers a script's call into the plugin: converts the arguments to the kinds the registered
    // function declares, makes the call, turns the result back into a script value and logs both
    // with the changed fields. False means the plugin registered no such function.
    bool Plugin(const vm::NativeCall& call, vm::Value& result) {
        const testhost::RegisteredFunction* f = FindFunction(plugin_, std::string(call.function));
        if (!f) return false;
        // The call is built in place inside the deque, which does not move its elements as it
        // grows, so the record keeps its address for the life of the Runner.
        calls_.emplace_back();
        PreparedCall& prepared = calls_.back();
        prepared.function = f;
        prepared.text = f->name + "(";
        // The text is made from the values as the script passed them, before any conversion below.
        for (std::size_t i = 0; i < call.args.size(); ++i) prepared.text += (i ? ", " : "") + Shown(call.args[i]);
        prepared.text += ")";
        // A wrong count is reported as a script error and the plugin is not called. The script
        // goes on with the default value of the result type, and true marks the call as dealt
        // with.
        if (call.args.size() != f->params.size()) {
            machine_.Error("Incorrect number of arguments passed to VelkoToolsPluginScript." + f->name + "(): " +
                           std::to_string(call.args.size()) + " instead of " + std::to_string(f->params.size()));
            result = vm::DefaultOf(call.resultType);
            return true;
        }
        for (std::size_t i = 0; i < call.args.size(); ++i) {
            const vm::Value& v = call.args[i];
            const std::string& type = f->params[i];
            Argument a;
            // The declared parameter type picks the conversion, not the kind of the value, so an
            // Int passed for a Float is converted first. Int and Bool travel in the same kind of
            // argument.
            if (type == "Int" || type == "Bool") {
                a.kind = Argument::Kind::kInt;
                a.bits = static_cast<std::uint32_t>(vm::Cast(v, vm::Type::Parse("Int"), nullptr).i);
            } else if (type == "Float") {
                a.kind = Argument::Kind::kFloat;
                // Floats are handed over as bits: 1.0 becomes 0x3F800000.
                a.bits = std::bit_cast<std::uint32_t>(vm::Cast(v, vm::Type::Parse("Float"), nullptr).f);
            } else if (type == "String") {
                a.kind = Argument::Kind::kString;
                a.text = vm::Text(v);
            } else if (v.kind == vm::Value::Kind::Array) {
                // Float[] is the one array passed as numbers; any other array type is passed as
                // forms. Items that are not objects, or are objects with no form behind them,
                // become null.
                const bool floats = type == "Float[]";
                a.kind = floats ? Argument::Kind::kFloatArray : Argument::Kind::kFormArray;
                for (const vm::Value& e : v.array->items) {
                    if (floats) a.numbers.push_back(std::bit_cast<std::uint32_t>(vm::Cast(e, vm::Type::Parse("Float"), nullptr).f));
                    else a.forms.push_back(e.kind == vm::Value::Kind::Object ? e.object->hostData : nullptr);
                }
            } else if (v.kind == vm::Value::Kind::Object) {
                a.kind = Argument::Kind::kForm;
                a.form = v.object->hostData;
                // Objects made from [[script]] entries have no hostData, so there is no form to
                // give to the plugin. The script gets an error, and the call still takes place
                // with None.
                if (!a.form) {
                    machine_.Error(vm::Machine::Describe(v.object) + " is no form of the scenario; None is passed to " +
                                   f->name + "()");
                    a.kind = Argument::Kind::kNone;
                }
            }
            prepared.arguments.push_back(std::move(a));
        }
        const CallOutcome outcome = MakeCall(host_, world_, prepared);
        // Faults are gathered over all runs and handed to the caller once at the end.
        for (const std::string& fault : outcome.faults) faults.push_back(fault);
        // The plain types are told apart by name and "none" leaves an empty value; what remains is
        // read as a form and mapped to its object.
        if (outcome.resultType == "Int") result = vm::Value::Int(static_cast<std::int32_t>(outcome.result.integer));
        else if (outcome.resultType == "Float") result = vm::Value::Float(outcome.result.Number());
        else if (outcome.resultType == "String") result = vm::Value::String(outcome.resultText);
        else if (outcome.resultType == "none") result = {};
        else result = FromForm(outcome.result.form);
        std::string line = prepared.text + (outcome.hasResult ? " = " + Shown(result) : "");
        Json e{{"kind", "plugin call"}, {"call", prepared.text}};
        if (outcome.hasResult) e["result"] = Shown(result);
        Json changes = Json::array();
        for (const Change& c : outcome.changes) {
            changes.push_back({{"form", c.form}, {"field", c.field}, {"before", world_.Text(c.before)},
                               {"after", world_.Text(c.after)}});
        }
        e["changes"] = changes;
        // The record is written after the call returns, so it stands behind messages reported
        // before it and ahead of those the script causes next.
        log_.events.push_back(e);
        if (!options_.json) {
            std::printf("    %s\n", line.c_str());
            for (const Change& c : outcome.changes)
                std::printf("        %s.%s: %s -> %s\n", c.form.c_str(), c.field.c_str(), world_.Shown(c.before).c_str(),
                            world_.Shown(c.after).c_str());
        }
        return true;
    }

    // Looks a key up first among the fields of the forms and then among script properties, so a
    // form's field hides a property of the same name. The parameter got is filled with the value
    // found, for the message, whether or not it matches.
    bool Expect(const std::string& key, const Toml& want, std::size_t line, std::string* got) {
        const std::size_t dot = key.find('.');
        if (dot == std::string::npos) throw InputError(file_, line, "expect keys are Form.field or Object.Property");
        // Split at the first dot; whatever follows, further dots included, belongs to the field
        // name.
        const std::string owner = key.substr(0, dot), field = key.substr(dot + 1);
        for (const Reading& r : world_.Read()) {
            if (Lower(r.form) != Lower(owner) || Lower(r.field) != Lower(field)) continue;
            *got = world_.Text(r.value);
            switch (r.value.kind) {
            case Value::Kind::kInt:
            case Value::Kind::kFlag:
                // Against true or false any value other than 0 counts as true, while against a
                // number it must be equal. So a field of 4 meets both true and 4, but not 1.
                if (want.is_boolean()) return (r.value.integer != 0) == want.as_boolean();
                return want.is_integer() && want.as_integer() == r.value.integer;
            // The wanted number is narrowed to float before comparing, so 0.1 meets a field
            // holding the float nearest to 0.1. As bits are compared, 0.0 does not meet -0.0, and
            // a NaN can meet a NaN with the same bits.
            case Value::Kind::kFloat:
                // By the bits, as every float of a scenario is compared.
                if (want.is_integer()) return std::bit_cast<std::uint32_t>(static_cast<float>(want.as_integer())) == r.value.bits;
                if (want.is_floating())
                    return std::bit_cast<std::uint32_t>(static_cast<float>(want.as_floating())) == r.value.bits;
                // Values that are written as a text are read by ParseSpecialFloat; a text it does
                // not accept never matches.
                if (std::uint32_t bits = 0; want.is_string() && ParseSpecialFloat(want.as_string().str, &bits))
                    return bits == r.value.bits;
                return false;
            case Value::Kind::kForm:
                return want.is_string() && Lower(want.as_string().str) == Lower(world_.NameOf(r.value.form));
            }
        }
        vm::Instance* object = Named(owner);
        // A form whose class has no compiled script has no properties, so the key is reported as
        // naming nothing.
        if (!object || !object->cls->object)
            throw InputError(file_, line, "expect names no field of a form and no script object: '" + key + "'");
        vm::Value value;
        if (!machine_.GetProperty(*object, field, value))
            throw InputError(file_, line, "the script " + object->cls->name + " has no property " + field);
        *got = Shown(value);
        // The wanted value is converted to the type of the value now held, so 3 can meet a Float
        // property of 3.0. An empty reference is treated as a Form, which lets the expected text
        // None match it.
        const vm::Value wanted = FromToml(want, vm::Type::Parse(value.kind == vm::Value::Kind::None ? "Form" : TypeName(value)), line);
        return vm::Equal(value, wanted);
    }

    // Objects answer Form instead of their own class, so an expectation may name any form and
    // simply fail to match, without being refused for its class.
    static std::string TypeName(const vm::Value& v) {
        switch (v.kind) {
        case vm::Value::Kind::Int: return "Int";
        case vm::Value::Kind::Float: return "Float";
        case vm::Value::Kind::Bool: return "Bool";
        case vm::Value::Kind::String: return "String";
        case vm::Value::Kind::Object: return "Form";
        default: return "Form";
        }
    }

    testhost::Host& host_;
    const StartedPlugin& plugin_;
    const World& world_;
    std::string file_;
    const Sandbox& sandbox_;
    ScriptOptions options_;
    // Built after sandbox_, whose limits it takes. The instance pointers in the maps below come
    // from its Create and are good only while it lives.
    vm::Machine machine_;
    std::map<const void*, vm::Instance*> forms_;
    std::map<std::string, vm::Instance*> names_;  // lower case
    // Holds only objects from [[script]] entries, so that ObjectFor can tell when there is a
    // single one.
    std::vector<vm::Instance*> scriptObjects_;
    std::deque<PreparedCall> calls_;
    RunLog log_;
};

}  // namespace

// These are the top-level keys that ReadSandbox reads. A key added to one has to be added to the
// other.
bool IsScriptKey(const std::string& key) {
    return key == "script" || key == "run" || key == "native" || key == "sandbox";
}

// Loads all the scripts before the first run, so a run may use any object whatever its place in
// the file. A scenario with neither scripts nor runs returns early with any left unset, and
// WithScriptRuns then leaves the report as it is.
ScriptRunsResult RunScripts(testhost::Host& host, const StartedPlugin& plugin, const World& world, const std::string& file,
                            const ScriptOptions& options) {
    ScriptRunsResult result;
    const Sandbox sandbox = ReadSandbox(file);
    if (sandbox.scripts.empty() && sandbox.runs.empty()) return result;
    result.any = true;
    Runner runner(host, plugin, world, file, sandbox, options);
    std::uint32_t nextId = 0xFF000800;
    for (const ScriptSpec& entry : sandbox.scripts) {
        // Each script uses up an id, even one without an object: the first gets 0xFF000800 and the
        // second 0xFF000801.
        runner.Load(entry, nextId++);
        if (!entry.object.empty()) runner.NoteScriptObject(runner.Named(entry.object));
    }
    Json runs = Json::array();
    for (const RunSpec& r : sandbox.runs) runner.Run(r, result, runs);
    // Copied only after the last run, as each plugin call may add to the list.
    result.faults = runner.faults;
    // The JSON text is made only when it was asked for; otherwise the summary line is printed
    // here.
    if (options.json) result.json = runs.dump();
    else
        std::printf("%zu run%s; expectations: %zu met, %zu missed\n", result.runs, result.runs == 1 ? "" : "s",
                    result.met, result.missed);
    return result;
}

// Adds the runs to a report that is itself a JSON object. It parses runs.json, so it needs a
// result made with options.json set.
std::string WithScriptRuns(const std::string& report, const ScriptRunsResult& runs) {
    if (!runs.any) return report;
    Json document = Json::parse(report);
    Json list = Json::parse(runs.json);
    document["script_runs"] = list;
    // True also when the runs state no expectations, since nothing was missed.
    document["script_expect_met"] = runs.missed == 0;
    return document.dump(2) + "\n";
}

}  // namespace simulator
