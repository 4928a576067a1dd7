// Reads each .pex with the product reader and walks every function's code
// for callstatic VelkoToolsPluginScript. Argument types come from the
// operands: a literal's kind, or the declared type of the local, parameter
// or script variable named; a temp filled from a literal just before the
// call counts as that literal, as the editor's compiler passes converted
// literals through temps.

#include "simulator/script_check.h"

#include <bit>
#include <map>
#include <optional>

#include "machine.h"
#include "pex_reader.h"
#include "papyrus/parser.h"
#include "papyrus/script.h"
#include "simulator/declarations.h"
#include "simulator/world.h"

namespace simulator {

namespace {

// What the functions' doc comments allow for an Int parameter.
struct Range {
    // One row holds one parameter of one function. Both ends are inclusive: Walk reports a value
    // only when it is below low or above high.
    const char* function;
    const char* param;
    std::int64_t low, high;
};
// Marks a range with no upper end. The message then reads "and up" in place of a number.
constexpr std::int64_t kNoLimit = 0x7FFFFFFF;
// Rows are found by function and parameter name together, so a function may have several, and a
// parameter without a row gets no range check. For example, a literal 65535 for aiCount of
// SetNthLevelItemCount passes and 65536 is reported.
constexpr Range kRanges[] = {
    {"GetLightInt", "aiChannel", 0, 10},
    {"SetLightInt", "aiChannel", 0, 10},
    {"GetWeatherInt", "aiChannel", 0, 12},
    {"SetWeatherInt", "aiChannel", 0, 12},
    {"GetMovementType", "aiRow", 0, 5},
    {"GetMovementType", "aiColumn", 0, 1},
    {"SetMovementType", "aiRow", 0, 5},
    {"SetMovementType", "aiColumn", 0, 1},
    {"SetNthLevelItemCount", "aiIndex", 0, kNoLimit},
    {"SetNthLevelItemCount", "aiCount", 0, 65535},
    {"SetSpellNthMagicEffect", "aiIndex", 0, kNoLimit},
    {"SetSpellNthMagicEffectMagnitude", "aiIndex", 0, kNoLimit},
    {"SetSpellNthMagicEffectDuration", "aiIndex", 0, kNoLimit},
    {"SetSpellNthMagicEffectArea", "aiIndex", 0, kNoLimit},
    {"SetSpellNthMagicEffectCost", "aiIndex", 0, kNoLimit},
    {"GetSpellNthMagicEffectCost", "aiIndex", 0, kNoLimit},
};

// What Describe learned about one argument. Literal stays empty when the value is not known before
// the script runs, and such an argument is checked by its type alone.
struct Operand {
    std::string type;                     // "" when not known
    std::optional<pexfile::Value> literal;
    std::string text;                     // as written
};

// Strings get quotes so that the listing tells the text "Sparks" from a variable named Sparks.
// FloatText takes the bits of a float, hence the bit_cast.
std::string LiteralText(const pexfile::Value& v) {
    switch (v.kind) {
    case pexfile::ValueKind::None: return "None";
    case pexfile::ValueKind::Identifier: return v.text;
    case pexfile::ValueKind::String: return "\"" + v.text + "\"";
    case pexfile::ValueKind::Int: return std::to_string(v.integer);
    case pexfile::ValueKind::Float: return FloatText(std::bit_cast<std::uint32_t>(v.real));
    case pexfile::ValueKind::Bool: return v.boolean ? "True" : "False";
    }
    return "?";
}

// Describe handles identifiers itself and calls this only for real literals, so the default case
// stands for None.
std::string LiteralType(pexfile::ValueKind kind) {
    switch (kind) {
    case pexfile::ValueKind::String: return "String";
    case pexfile::ValueKind::Int: return "Int";
    case pexfile::ValueKind::Float: return "Float";
    case pexfile::ValueKind::Bool: return "Bool";
    default: return "None";
    }
}

class Checker {
public:
    // The declarations are parsed from the plugin's own script source, so a function added there
    // is known here without another list to edit. Only kRanges is kept by hand.
    Checker(std::FILE* out) : out_(out) {
        const pex::Script script = pex::ParseScript(std::string(ScriptSource()));
        for (const pex::Function& f : script.functions) functions_[vm::Lower(f.name)] = f;
    }

    // Every file has to be added before Run, because a class in one file may extend a class from a
    // later one. The names are read back from files_ since the parameter has been moved from by
    // then.
    void AddFile(const std::string& path, pexfile::File file) {
        files_.push_back({path, std::move(file)});
        for (const pexfile::Object& o : files_.back().second.objects) parents_[vm::Lower(o.name)] = o.parent;
    }

    void Run() {
        for (const auto& [path, file] : files_)
            for (const pexfile::Object& o : file.objects) {
                // Functions sit inside states in a .pex, so all the states are walked, not just
                // the default one.
                for (const pexfile::State& s : o.states)
                    for (const pexfile::Function& f : s.functions) Walk(path, o, f.name, f);
                // Property getters and setters are stored with the property and not in any state.
                // Without this loop their calls would be missed. They are listed as Name.Get and
                // Name.Set.
                for (const pexfile::Property& p : o.properties) {
                    if (p.getter) Walk(path, o, p.name + ".Get", *p.getter);
                    if (p.setter) Walk(path, o, p.name + ".Set", *p.setter);
                }
            }
        std::fprintf(out_, "%zu call%s into VelkoToolsPluginScript in %zu file%s, %zu problem%s\n", calls_,
                     calls_ == 1 ? "" : "s", files_.size(), files_.size() == 1 ? "" : "s", problems_,
                     problems_ == 1 ? "" : "s");
    }

    std::size_t problems() const { return problems_; }

private:
    // Whether `cls` is `wanted` or one of its children, by the checked
    // files and the game's base classes.
    bool Extends(std::string cls, const std::string& wanted) {
        // Climbs from the class to its parents, the class itself included. An empty parent ends
        // the climb with false, and the limit of 64 steps ends it when files name each other as
        // parents in a circle.
        for (int guard = 0; guard < 64 && !cls.empty(); ++guard) {
            if (vm::SameName(cls, wanted)) return true;
            // The checked files come before the table of base classes, so a script given on the
            // command line decides its own parent.
            auto it = parents_.find(vm::Lower(cls));
            if (it != parents_.end()) {
                cls = it->second;
                continue;
            }
            std::string parent;
            bool known = false;
            for (const vm::BaseClass& b : vm::BaseClasses())
                if (vm::SameName(b.name, cls)) {
                    parent = b.parent;
                    known = true;
                }
            if (!known) return true;  // a class neither given nor known: not judged
            cls = parent;
        }
        return false;
    }

    // Whether a value of type `from` converts to a parameter of type `to`
    // as the language converts silently.
    bool Converts(const std::string& from, const std::string& to) {
        // An operand whose type was not found has an empty type and passes, so that only a known
        // mismatch is reported.
        if (from.empty() || vm::SameName(from, to)) return true;
        const vm::Type f = vm::Type::Parse(from), t = vm::Type::Parse(to);
        // None fits an object or an array parameter, but no number, text or truth value.
        if (f.base == vm::Type::Base::None && !f.array) return t.array || t.base == vm::Type::Base::Object;
        if (t.array || f.array) {
            if (t.array != f.array) return t.base == vm::Type::Base::Bool || t.base == vm::Type::Base::String;
            // Between two arrays the element types must agree exactly, apart from child classes:
            // Int[] is refused for Float[] although a single Int passes for Float.
            return f.base == t.base && (f.base != vm::Type::Base::Object || Extends(f.className, t.className));
        }
        // Widening is silent and narrowing is not: Int passes for Float, while Float for Int is a
        // problem. An object passes only for its own class or one of its parents.
        switch (t.base) {
        case vm::Type::Base::Bool:
        case vm::Type::Base::String: return true;
        case vm::Type::Base::Float: return f.base == vm::Type::Base::Int || f.base == vm::Type::Base::Float;
        case vm::Type::Base::Int: return f.base == vm::Type::Base::Int;
        case vm::Type::Base::Object: return f.base == vm::Type::Base::Object && Extends(f.className, t.className);
        case vm::Type::Base::None: return false;
        }
        return false;
    }

    // The parameter at is the index of the call within f.code, the point from which the search for
    // a literal goes backwards.
    Operand Describe(const pexfile::Object& o, const pexfile::Function& f, std::size_t at, const pexfile::Value& v) {
        Operand out;
        out.text = LiteralText(v);
        if (v.kind != pexfile::ValueKind::Identifier) {
            out.type = LiteralType(v.kind);
            out.literal = v;
            return out;
        }
        // The nearer scope wins: a local overrides a parameter of the same name, and script
        // variables are looked at only when neither matched.
        for (const auto& nt : f.params)
            if (vm::SameName(nt.name, v.text)) out.type = nt.type;
        for (const auto& nt : f.locals)
            if (vm::SameName(nt.name, v.text)) out.type = nt.type;
        if (out.type.empty())
            for (const pexfile::Variable& var : o.variables)
                if (vm::SameName(var.name, v.text)) out.type = var.type;
        if (vm::SameName(v.text, "self")) out.type = o.name;
        // A temp written from a literal by the instructions just before the call.
        for (std::size_t k = at; k-- > 0;) {
            // Going backwards, the nearest write to the operand decides. Assignments to other
            // names are stepped over, since the temps of several arguments may be filled in a row,
            // and the first instruction of another kind ends the search.
            const pexfile::Instruction& in = f.code[k];
            if (in.op != pexfile::Opcode::Assign && in.op != pexfile::Opcode::Cast) break;
            if (!vm::SameName(in.operands[0].text, v.text)) continue;
            const pexfile::Value& source = in.operands[1];
            if (source.kind != pexfile::ValueKind::Identifier && source.kind != pexfile::ValueKind::None) {
                out.literal = source;
                out.text = LiteralText(source);
                // After a cast the temp holds the converted value, so its declared type stays.
                // With 3 cast into a Float temp, the listing shows 3 and the type remains Float;
                // with a plain assignment the literal's own type is taken.
                if (in.op == pexfile::Opcode::Assign) out.type = LiteralType(source.kind);
            }
            break;
        }
        return out;
    }

    // The name is passed apart from the function because a getter or setter is listed under its
    // property.
    void Walk(const std::string& path, const pexfile::Object& o, const std::string& name, const pexfile::Function& f) {
        for (std::size_t at = 0; at < f.code.size(); ++at) {
            const pexfile::Instruction& in = f.code[at];
            // Operand 0 is the class and operand 1 the function; the arguments of the call are
            // kept in a separate list.
            if (in.op != pexfile::Opcode::CallStatic || !vm::SameName(in.operands[0].text, "VelkoToolsPluginScript"))
                continue;
            ++calls_;
            const std::string& called = in.operands[1].text;
            std::vector<Operand> args;
            std::string shown;
            for (const pexfile::Value& a : in.arguments) {
                args.push_back(Describe(o, f, at, a));
                shown += (shown.empty() ? "" : ", ") + args.back().text;
            }
            const std::string where = path + ": " + o.name + "." + name + "() line " + std::to_string(f.Line(at));
            // The call is printed before it is checked, so its problems appear indented below it.
            std::fprintf(out_, "%s: %s(%s)\n", where.c_str(), called.c_str(), shown.c_str());
            auto report = [&](const std::string& what) {
                ++problems_;
                std::fprintf(out_, "    problem: %s\n", what.c_str());
            };
            auto it = functions_.find(vm::Lower(called));
            if (it == functions_.end()) {
                report("VelkoToolsPluginScript has no function " + called);
                // Without a declaration, or with the wrong count below, arguments cannot be paired
                // with parameters, so the rest of the checks are skipped for this call.
                continue;
            }
            const pex::Function& declared = it->second;
            if (args.size() != declared.params.size()) {
                report(declared.name + " takes " + std::to_string(declared.params.size()) + " argument" +
                       (declared.params.size() == 1 ? "" : "s") + ", not " + std::to_string(args.size()));
                continue;
            }
            for (std::size_t i = 0; i < args.size(); ++i) {
                const pex::Parameter& p = declared.params[i];
                const std::string label = "argument " + std::to_string(i + 1) + " (" + p.type + " " + p.name + ")";
                if (!Converts(args[i].type, p.type)) {
                    report(label + " is " + args[i].text + ", a " + args[i].type + ", which does not convert to " + p.type);
                    // An argument of the wrong type gets this one report and no range check on
                    // top.
                    continue;
                }
                // Only a literal Int has a value to compare with the ranges; variables and results
                // of other calls are left alone.
                if (!args[i].literal || args[i].literal->kind != pexfile::ValueKind::Int) continue;
                const std::int64_t value = args[i].literal->integer;
                for (const Range& r : kRanges) {
                    if (!vm::SameName(r.function, declared.name) || !vm::SameName(r.param, p.name)) continue;
                    // With 11 for aiChannel of GetLightInt the report ends "is 11, outside 0 to 10
                    // as GetLightInt documents". With -1 for an aiIndex it ends "outside 0 and up
                    // as" and the function's name.
                    if (value < r.low || value > r.high)
                        report(label + " is " + std::to_string(value) + ", outside " + std::to_string(r.low) +
                               (r.high == kNoLimit ? " and up" : " to " + std::to_string(r.high)) + " as " +
                               declared.name + " documents");
                }
            }
        }
    }

    std::FILE* out_;
    std::map<std::string, pex::Function> functions_;  // lower-case name
    std::vector<std::pair<std::string, pexfile::File>> files_;
    // Class to parent, the class in lower case, for the files given. An empty parent means the
    // class extends nothing.
    std::map<std::string, std::string> parents_;
    std::size_t calls_ = 0, problems_ = 0;
};

}  // namespace

int CheckScripts(const std::vector<std::string>& paths, std::FILE* out, std::FILE* err) {
    Checker checker(out);
    for (const std::string& path : paths) {
        try {
            checker.AddFile(path, pexfile::ReadFile(path));
        } catch (const pexfile::ReadError& e) {
            // Flushing out first keeps the two streams in order when they go to the same place.
            // One unreadable file ends the check before any call is listed, because Run comes
            // after the loop.
            std::fflush(out);
            std::fprintf(err, "velko-host: %s\n", e.what());
            return 2;
        }
    }
    checker.Run();
    return checker.problems() ? 1 : 0;
}

}  // namespace simulator
