// Type checking and code generation in one walk over each function body.
//
// Shapes follow the editor's compiler where they are known: every implicit
// conversion is a `cast` into a temporary of the target type; temporaries
// are `::tempN`, typed, numbered across the file and reused once their value
// is consumed; a call to a function returning nothing writes `::NoneVar`;
// a value stored by `propset` or `array_setelement` is first copied into a
// temporary; an auto property of the script or a parent is read and written
// through its `::P_var` directly. The choices made where the shapes are not
// known are listed in choices.h.
#include "codegen.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "choices.h"
#include "parser.h"

namespace pex {

namespace {

// A type of the language. An array type has array set and the element's kind.
struct Ty {
    // Void and NoneLit both print as "None", so code has to tell them apart by k. Void is what a
    // call leaves when its function returns nothing, and no conversion takes it as a value;
    // NoneLit is the literal None, which converts to arrays, objects, Bool and String.
    enum class K { Void, NoneLit, Int, Float, Bool, String, Object } k = K::Void;
    std::string cls;  // Object: the script's name as its Scriptname line writes it
    bool array = false;

    // An array keeps its element's kind in k, so an Int[] has k Int but Is(Int) is false. Code
    // that compares k directly also matches arrays and has to want that or test array itself.
    bool Is(K kind) const { return k == kind && !array; }
    // The text serves as the type name stored with a local and also as the key of the pool of free
    // temporaries, so "Int" and "Int[]" have to differ.
    std::string Text() const {
        std::string base;
        switch (k) {
            case K::Void: return "None";
            case K::NoneLit: return "None";
            case K::Int: base = "Int"; break;
            case K::Float: base = "Float"; break;
            case K::Bool: base = "Bool"; break;
            case K::String: base = "String"; break;
            case K::Object: base = cls; break;
        }
        return array ? base + "[]" : base;
    }
    // Class names are compared without case, so an object type spelled two ways is still one type.
    // Kinds other than Object leave cls empty, and for them the last test holds by itself.
    bool operator==(const Ty& o) const { return k == o.k && array == o.array && Lower(cls) == Lower(o.cls); }
    // Keeps k and cls and drops the array mark: Int[] gives Int, and an array of objects gives the
    // same class. Callers have checked that the type is an array.
    Ty Element() const {
        Ty e = *this;
        e.array = false;
        return e;
    }
};

// For the kinds that need no class name; an Object type has to carry cls and is built with all
// three fields.
Ty Base(Ty::K k) { return Ty{k, "", false}; }

// A value in hand: an operand and its type; temp when it is a temporary
// that the consumer frees.
struct Val {
    // What goes straight into an instruction: a literal, or the identifier of a local, a script
    // variable, self or a temporary.
    Value v;
    Ty ty;
    bool temp = false;
};

struct FunctionRef {
    // Not owned. It points into the script being compiled, a library entry or the BuiltIns()
    // table, so library entries have to stay in place while code is generated, even when looking
    // up another script adds entries.
    const FunctionDecl* decl = nullptr;
    std::string owner;  // the declaring script's name
};

struct PropertyRef {
    // Not owned, under the same rule as a FunctionRef's declaration: the script or library entry
    // it points into has to outlive it.
    const PropertyDecl* decl = nullptr;
    std::string owner;
};

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The functions every script has, for look-ups: the editor's compiler adds
// them to scripts that extend nothing, and the rest inherit them.
const std::vector<FunctionDecl>& BuiltIns() {
    // Built on first use and kept for the life of the program, because FindFunction hands out
    // pointers to its elements.
    static const std::vector<FunctionDecl> functions = [] {
        std::vector<FunctionDecl> f(4);
        f[0].name = "GetState";
        f[0].returnType = {"String", false, {}};
        f[1].name = "GotoState";
        // As a return type, "None" resolves to Void, since SignatureOf and Call resolve return
        // types with allowVoid set.
        f[1].returnType = {"None", false, {}};
        Param p;
        p.type = {"String", false, {}};
        p.name = "newState";
        f[1].params.push_back(p);
        // The two events are listed so that a state can redefine them in a script that declares
        // neither: Functions() refuses a state function for which FindFunction gives no base.
        f[2].name = "onBeginState";
        f[2].event = true;
        f[2].returnType = {"None", false, {}};
        f[3].name = "onEndState";
        f[3].event = true;
        f[3].returnType = {"None", false, {}};
        return f;
    }();
    return functions;
}

// Generates one script. Expression methods append instructions to the current function and return
// a Val saying where the result is, or nullopt after reporting an error. Whoever consumes a Val
// calls Release on it once, which lets Temp hand the name out again. An object is meant for a
// single Run, as its tables and counter are not reset.
class Generator {
public:
    Generator(const ScriptDecl& script, Library& library, const std::vector<UserFlagDef>& flags, CodeScript& out,
              Diagnostics& diagnostics, bool typesAsWritten)
        : s_(script), library_(library), flags_(flags), out_(out), diagnostics_(diagnostics), typesAsWritten_(typesAsWritten) {}

    // The order matters. CheckHeader sets parentName_, which every later look-up of inherited
    // functions uses; the imports are needed before bodies are compiled; and Members fills
    // variables_, members_ and out_.properties, which Functions reads.
    void Run(const std::string& fileStem) {
        CheckHeader(fileStem);
        out_.name = s_.name;
        out_.parent = parentName_;
        out_.doc = s_.doc;
        Fits(s_.doc, s_.docAt);
        out_.userFlags = UserFlags(s_.flags, kFlagScript, "a script");
        // The whole flag table is copied, used or not, since the bit masks stored with scripts and
        // members refer to these bit numbers.
        for (const UserFlagDef& f : flags_) out_.userFlagTable.emplace_back(f.name, static_cast<std::uint8_t>(f.bit));
        for (const ImportDecl& imp : s_.imports) CheckImport(imp);
        Members();
        Functions();
    }

private:
    // Recording an error does not stop the walk. Callers give up on the smallest part they can and
    // go on, so one run reports many errors, and GenerateCode tells failure by the growth of the
    // list.
    void Error(Location at, const std::string& message) { diagnostics_.push_back({at, message}); }

    // A text the file's 16-bit lengths can hold.
    bool Fits(const std::string& text, Location at) {
        // 65535 is the largest 16-bit count and is itself accepted. The size is in bytes, so a
        // text with multi-byte characters reaches the limit with fewer characters.
        if (text.size() <= 65535) return true;
        Error(at, "a text of " + std::to_string(text.size()) + " bytes: a compiled script holds texts of at most 65535 bytes");
        return false;
    }
    void CountFits(std::size_t n, Location at, const char* what) {
        if (n > 65535) Error(at, "more than 65535 " + std::string(what) + ": a compiled script cannot count them");
    }

    // --- scripts and types -------------------------------------------------

    // The declarations of the script named name: this one, or one of the
    // import folders'.
    const ScriptDecl* Decl(const std::string& name) {
        // The script being compiled is answered from s_ before the library is asked, so its own
        // names resolve to the declarations in hand and not to a library entry of the same name.
        if (Lower(name) == Lower(s_.name)) return &s_;
        const Library::Entry* e = library_.Find(name);
        if (!e) return nullptr;
        return &e->decl;
    }

    // Decl plus a report, at the place of use, when the library read the script with errors. The
    // script being compiled is left out here, because its declarations do not come from the
    // library.
    const ScriptDecl* DeclAt(const std::string& name, Location at) {
        const Library::Entry* e = Lower(name) == Lower(s_.name) ? nullptr : library_.Find(name);
        if (e && !e->diagnostics.empty()) {
            const Diagnostic& d = e->diagnostics.front();
            const std::string key = Lower(name);
            // The set keeps a script with unreadable declarations from being reported again at
            // every mention; its first diagnostic stands for the rest.
            if (brokenReported_.insert(key).second)
                Error(at, "the declarations of " + Quote(name) + " cannot be read: " + e->path.string() + "(" +
                              std::to_string(d.at.line) + "," + std::to_string(d.at.column) + "): " + d.message);
        }
        // The entry is returned even after that report, so whatever declarations it does hold
        // still take part in look-ups and fewer follow-on errors appear.
        return Decl(name);
    }

    // The chain from the script named name up through its parents, stopping
    // before a script seen twice.
    std::vector<const ScriptDecl*> Chain(const std::string& name) {
        std::vector<const ScriptDecl*> chain;
        std::set<std::string> seen;
        // The insert into seen ends the walk when scripts extend each other in a circle. An
        // unknown parent gives a null declaration and ends it too, so the chain may stop short of
        // the real root without an error here.
        for (const ScriptDecl* d = Decl(name); d && seen.insert(Lower(d->name)).second;
             d = d->parent.empty() ? nullptr : Decl(d->parent))
            chain.push_back(d);
        return chain;
    }

    // A script counts as its own child, because the chain starts with the script itself. If C
    // extends B and B extends A, C is a child of C, B and A.
    bool IsChildOf(const std::string& child, const std::string& ancestor) {
        for (const ScriptDecl* d : Chain(child))
            if (Lower(d->name) == Lower(ancestor)) return true;
        return false;
    }

    // Turns a written type into a Ty, reporting an unknown script at t.at. The built-in names are
    // matched first and without case, so a script named like one of them cannot be reached as a
    // type. None is accepted just where allowVoid is set and the type is no array; elsewhere it is
    // looked up as a script.
    std::optional<Ty> Resolve(const TypeName& t, bool allowVoid = false) {
        const std::string n = Lower(t.name);
        Ty ty;
        ty.array = t.array;
        if (n == "int") ty.k = Ty::K::Int;
        else if (n == "float") ty.k = Ty::K::Float;
        else if (n == "bool") ty.k = Ty::K::Bool;
        else if (n == "string") ty.k = Ty::K::String;
        else if (n == "none" && allowVoid && !t.array) ty.k = Ty::K::Void;
        else {
            const ScriptDecl* d = DeclAt(t.name, t.at);
            // With typesAsWritten_ an unknown name is taken as an object type spelled as in the
            // source. Such a type has an empty chain, so it has no known parents, properties or
            // functions beyond the built-ins.
            if (!d && typesAsWritten_) return Ty{Ty::K::Object, t.name, t.array};
            if (!d) {
                Error(t.at, "unknown type " + t.name + ": no script of that name in the import folders");
                return std::nullopt;
            }
            ty.k = Ty::K::Object;
            // The declared spelling replaces the written one, so two spellings of a script give
            // the same type text and share one pool of temporaries.
            ty.cls = d->name.empty() ? t.name : d->name;
        }
        return ty;
    }

    // A type written in another script's declarations, with a fault reported
    // at at, the place in this script that uses it.
    std::optional<Ty> ResolveAt(TypeName t, Location at, bool allowVoid = false) {
        // The declaration's own location belongs to another source file, while diagnostics here
        // are placed in the script being compiled.
        t.at = at;
        return Resolve(t, allowVoid);
    }

    Ty Own() const { return Ty{Ty::K::Object, s_.name, false}; }

    // Checks the script's name and its line of parents and sets parentName_. The name stays empty
    // when there is no parent, when the parent is the script itself or cannot be found, and when
    // the parents form a cycle; later steps take an empty name as having nothing to inherit from.
    void CheckHeader(const std::string& fileStem) {
        if (s_.name.empty()) return;
        if (Lower(s_.name) != Lower(fileStem))
            Error(s_.at, "the script is named " + Quote(s_.name) + " but its file is " + Quote(fileStem + ".psc") +
                             ": the game finds a script by its file name, so the two must match (letter case aside)");
        if (s_.parent.empty()) return;
        if (Lower(s_.parent) == Lower(s_.name)) {
            Error(s_.parentAt, "a script cannot extend itself");
            return;
        }
        const ScriptDecl* p = DeclAt(s_.parent, s_.parentAt);
        if (!p && typesAsWritten_) return;
        if (!p) {
            Error(s_.parentAt, "the script " + Quote(s_.parent) +
                                   " it extends does not exist: no import folder holds " + s_.parent + ".psc");
            return;
        }
        parentName_ = p->name.empty() ? s_.parent : p->name;
        std::string path = s_.name + " -> " + parentName_;
        std::set<std::string> seen{Lower(s_.name)};
        // Walks from the parent upwards. With A extending B and B extending A, the first step
        // finds that B's parent is A and reports "A -> B -> A". The seen set catches circles
        // further up that do not contain this script, which would otherwise loop for ever.
        for (const ScriptDecl* d = p; d && !d->parent.empty(); d = Decl(d->parent)) {
            if (!seen.insert(Lower(d->name)).second || Lower(d->parent) == Lower(s_.name)) {
                Error(s_.parentAt, "the scripts extend each other in a cycle: " + path + " -> " + d->parent);
                // Without the name, the checks on overrides and the Parent calls do not search
                // through the broken chain.
                parentName_.clear();
                cycle_ = true;
                return;
            }
            path += " -> " + d->parent;
        }
    }

    // Adds the script to the list that unqualified calls search for Global functions. A failed
    // import is reported and left out, and the others still count.
    void CheckImport(const ImportDecl& imp) {
        if (Lower(imp.name) == Lower(s_.name)) {
            Error(imp.at, "a script cannot import itself");
            return;
        }
        const ScriptDecl* d = DeclAt(imp.name, imp.at);
        if (!d) {
            Error(imp.at, "unknown script " + Quote(imp.name) + " to import: no import folder holds " + imp.name + ".psc");
            return;
        }
        imports_.push_back(d);
    }

    // Combines the named flags into a bit mask, bit n giving 1 << n: flags on bits 0 and 1
    // together give 3. An unknown or misplaced flag is reported and adds no bit. A non-null
    // autoVarFlags marks an auto property, whose hidden variable can take flags that the property
    // cannot.
    std::uint32_t UserFlags(const std::vector<UserFlagUse>& uses, unsigned scope, const std::string& what,
                            std::uint32_t* autoVarFlags = nullptr) {
        std::uint32_t bits = 0;
        for (const UserFlagUse& u : uses) {
            const UserFlagDef* def = nullptr;
            // The name in use is lowered and the defined one is not, so the flag definitions have
            // to hold lower-case names.
            for (const UserFlagDef& f : flags_)
                if (f.name == Lower(u.name)) def = &f;
            if (!def) {
                Error(u.at, "Unknown user flag " + u.name);
                continue;
            }
            // A flag allowed on variables but not on the given scope moves to the property's
            // hidden variable. A flag allowed on properties fails the first test and stays with
            // the property.
            if (autoVarFlags && !(def->scopes & scope) && (def->scopes & kFlagVariable)) {
                *autoVarFlags |= 1u << def->bit;
                // Asks the script's own flags, because the flag lands on a variable of this
                // script.
                if (Lower(u.name) == "conditional" && !ScriptHasFlag("conditional"))
                    Error(u.at, "a Conditional auto property needs a Conditional script");
                continue;
            }
            if (!(def->scopes & scope)) {
                Error(u.at, "the flag " + u.name + " cannot be used on " + what);
                continue;
            }
            bits |= 1u << def->bit;
        }
        return bits;
    }

    // The argument has to be lower case; the flag as written is lowered before the comparison.
    bool ScriptHasFlag(const std::string& name) const {
        for (const UserFlagUse& f : s_.flags)
            if (Lower(f.name) == name) return true;
        return false;
    }

    // A literal as the initial or default value of type ty, converted to it.
    std::optional<Value> LiteralFor(const Literal& lit, const Ty& ty, const std::string& what) {
        // Works at compile time, so no cast is emitted: for a Float, the literal 3 becomes the
        // stored value 3.0. Apart from Int to Float nothing is converted, so a Bool takes no
        // number and a String no Int, though expressions in a body allow both.
        Value v;
        auto wrong = [&](const std::string& wanted) {
            Error(lit.at, "expected " + wanted + " as " + what + " of type " + ty.Text());
            return std::nullopt;
        };
        if (lit.kind == Literal::Kind::None) {
            // A default Value has kind None, the one literal that an object or array can start
            // with.
            if (ty.k == Ty::K::Object || ty.array) return Value{};
            return wrong(ty.Is(Ty::K::Int) ? "an Int" : ty.Is(Ty::K::Float) ? "a number" : ty.Is(Ty::K::Bool) ? "True or False" : "a string");
        }
        if (ty.array || ty.k == Ty::K::Object) return wrong("None");
        switch (ty.k) {
            case Ty::K::Int:
                if (lit.kind != Literal::Kind::Int) return wrong("an Int");
                return Value::Int(lit.integer);
            case Ty::K::Float:
                if (lit.kind == Literal::Kind::Int) v.real = static_cast<float>(lit.integer);
                else if (lit.kind == Literal::Kind::Float) v.real = lit.real;
                else return wrong("a number");
                v.kind = Value::Kind::Float;
                return v;
            case Ty::K::Bool:
                if (lit.kind != Literal::Kind::Bool) return wrong("True or False");
                v.kind = Value::Kind::Bool;
                v.boolean = lit.boolean;
                return v;
            case Ty::K::String:
                if (lit.kind != Literal::Kind::String) return wrong("a string");
                // The text ends up in the file as it is, so it has to fit a 16-bit length.
                if (!Fits(lit.text, lit.at)) return std::nullopt;
                v.kind = Value::Kind::String;
                v.text = lit.text;
                return v;
            default: return std::nullopt;
        }
    }

    // --- members ------------------------------------------------------------

    void Define(const std::string& name, Location at, const std::string& what) {
        // Variables and properties share one set of names. emplace leaves an existing entry alone,
        // so a third definition still refers to the first.
        const auto [it, added] = members_.emplace(Lower(name), at);
        if (!added)
            Error(at, what + " " + Quote(name) + " is already defined at line " + std::to_string(it->second.line) +
                          " (names ignore case)");
    }

    // Walks variables and properties in the order they were written and fills out_ in that order.
    // Full properties get their flags and checks here; their Get and Set bodies are compiled in
    // Functions(), once all members are known, so that a body can use a member declared below it.
    void Members() {
        for (const auto& [isProperty, index] : s_.memberOrder) {
            if (!isProperty) {
                const VariableDecl& v = s_.variables[index];
                Define(v.name, v.at, "the variable");
                CodeVariable cv;
                cv.name = v.name;
                cv.type = v.type.Text();
                cv.userFlags = UserFlags(v.flags, kFlagVariable, "a variable");
                if (const auto ty = Resolve(v.type)) {
                    // The type is entered under the lowered name together with the declared
                    // spelling, which is what instructions will carry.
                    variables_[Lower(v.name)] = {v.name, *ty};
                    if (v.hasInitial)
                        if (const auto init = LiteralFor(v.initial, *ty, "the initial value")) cv.initial = *init;
                }
                out_.variables.push_back(std::move(cv));
                continue;
            }
            const PropertyDecl& p = s_.properties[index];
            Define(p.name, p.at, "the property");
            Fits(p.doc, p.docAt);
            CodeProperty cp;
            cp.name = p.name;
            cp.type = p.type.Text();
            cp.doc = p.doc;
            const std::optional<Ty> ty = Resolve(p.type);
            std::uint32_t autoVarFlags = 0;
            cp.userFlags = UserFlags(p.flags, kFlagProperty, "a property",
                                     p.kind == PropertyDecl::Kind::Auto ? &autoVarFlags : nullptr);
            if (p.kind == PropertyDecl::Kind::Auto) {
                // 7 is 1 read + 2 write + 4 autovar: the property is served by its variable and
                // has no functions.
                cp.flags = 7;
                // NameVal and Assign build this same name when they use the property from inside
                // the script, so the three places have to agree.
                cp.autoVar = "::" + p.name + "_var";
                CodeVariable cv;
                cv.name = cp.autoVar;
                cv.type = cp.type;
                // The flags that UserFlags set aside as belonging to the variable and not to the
                // property.
                cv.userFlags = autoVarFlags;
                // The initial value goes to the hidden variable, since that is where the
                // property's value is kept.
                if (ty && p.hasInitial)
                    if (const auto init = LiteralFor(p.initial, *ty, "the initial value")) cv.initial = *init;
                out_.variables.push_back(std::move(cv));
            } else if (p.kind == PropertyDecl::Kind::AutoReadOnly) {
                cp.flags = 1;
                if (!p.hasInitial) Error(p.at, "an AutoReadOnly property needs a value: " + p.name + " = <literal>");
                // A read-only auto property has no variable. Its value is built into a getter made
                // here, a single Return of the literal: an Int property set to 5 gets the one
                // instruction "return 5". No Context is needed, so Compile is not involved.
                CodeFunction get;
                get.returnType = cp.type;
                if (ty && p.hasInitial) {
                    if (const auto init = LiteralFor(p.initial, *ty, "the value")) {
                        Instruction ret{Op::Return, {*init}, false, {}, p.at.line};
                        get.code.push_back(ret);
                    }
                }
                get.debugRecord = true;
                cp.getter = std::move(get);
            } else {
                if (!p.getter && !p.setter) Error(p.at, "the property " + Quote(p.name) + " needs a Get or a Set function, or Auto");
                // Get alone gives 1, Set alone 2, both give 3. The autovar bit stays clear,
                // because such a property has no hidden variable.
                cp.flags = static_cast<std::uint8_t>((p.getter ? 1 : 0) | (p.setter ? 2 : 0));
                if (p.getter && ty) {
                    const FunctionDecl& g = *p.getter;
                    const auto r = Resolve(g.returnType, true);
                    // A getter whose return type does not resolve fails here as well, as r is then
                    // empty.
                    if (!g.params.empty() || !r || !(*r == *ty))
                        Error(g.at, "the Get function of " + Quote(p.name) + " takes no parameters and returns " + ty->Text());
                    if (g.global || g.native || g.event) Error(g.at, "a property's Get function is not Global, Native or an Event");
                }
                if (p.setter && ty) {
                    const FunctionDecl& st = *p.setter;
                    const auto r = Resolve(st.returnType, true);
                    std::optional<Ty> param;
                    if (st.params.size() == 1) param = Resolve(st.params[0].type);
                    // The parameter's type is resolved just when there is exactly one, so none or
                    // several parameters leave it empty and end in this error.
                    if (!r || r->k != Ty::K::Void || !param || !(*param == *ty))
                        Error(st.at, "the Set function of " + Quote(p.name) + " returns nothing and takes one " +
                                         ty->Text() + " parameter");
                    if (st.global || st.native || st.event) Error(st.at, "a property's Set function is not Global, Native or an Event");
                }
            }
            // One entry is added for every property, faulty or not. Functions() counts through
            // out_.properties in step with the member order and would attach functions to the
            // wrong property if one were skipped.
            out_.properties.push_back(std::move(cp));
        }
    }

    // --- functions ------------------------------------------------------------

    struct Signature {
        // Empty when the type did not resolve. SameSignature takes that as a mismatch, so two
        // unknown types do not count as equal.
        std::optional<Ty> ret;
        std::vector<std::optional<Ty>> params;
    };

    // Resolves the types of a declaration that may come from another script and places errors at
    // the given spot in this one.
    Signature SignatureOf(const FunctionDecl& f, Location at) {
        Signature sig;
        sig.ret = ResolveAt(f.returnType, at, true);
        for (const Param& p : f.params) sig.params.push_back(ResolveAt(p.type, at));
        return sig;
    }

    // a is this script's function; b may be another script's.
    bool SameSignature(const FunctionDecl& a, const FunctionDecl& b) {
        // Compares the number, types and order of parameters and the return type. Parameter names
        // and default values may differ between a function and the one it overrides.
        if (a.params.size() != b.params.size()) return false;
        const Signature sa = SignatureOf(a, a.at), sb = SignatureOf(b, a.at);
        if (!sa.ret || !sb.ret || !(*sa.ret == *sb.ret)) return false;
        for (std::size_t i = 0; i < sa.params.size(); ++i)
            if (!sa.params[i] || !sb.params[i] || !(*sa.params[i] == *sb.params[i])) return false;
        return true;
    }

    // The function named name on script cls or a parent, built-ins last.
    std::optional<FunctionRef> FindFunction(const std::string& cls, const std::string& name, bool parentsOnly = false) {
        // Goes from cls upwards, so the nearest declaration wins and an override hides its
        // parent's version. The built-ins come after the chain, so a script's own onBeginState is
        // found first. They are found even for a class with no known declaration, and cls then
        // stands as their owner.
        const std::string key = Lower(name);
        bool first = true;
        for (const ScriptDecl* d : Chain(cls)) {
            if (parentsOnly && first) {
                first = false;
                continue;
            }
            first = false;
            for (const FunctionDecl& f : d->functions)
                if (Lower(f.name) == key) return FunctionRef{&f, d->name};
        }
        for (const FunctionDecl& f : BuiltIns())
            if (Lower(f.name) == key) return FunctionRef{&f, cls};
        return std::nullopt;
    }

    // The nearest declaration on the chain wins. There is no built-in list to fall back on, so an
    // unknown class has no properties.
    std::optional<PropertyRef> FindProperty(const std::string& cls, const std::string& name) {
        const std::string key = Lower(name);
        for (const ScriptDecl* d : Chain(cls))
            for (const PropertyDecl& p : d->properties)
                if (Lower(p.name) == key) return PropertyRef{&p, d->name};
        return std::nullopt;
    }

    // Checks the declaration apart from its body, for functions of the empty state and of named
    // states alike.
    void CheckFunctionDecl(const FunctionDecl& f, bool inState) {
        if (f.event && f.global) Error(f.at, "an event cannot be Global");
        if (f.global && inState) Error(f.at, "a Global function cannot be in a State: it belongs to the empty state");
        std::map<std::string, Location> params;
        // Once one parameter has a default, every later one needs one too: (Int a, Int b = 1, Int
        // c) is refused at c.
        bool defaults = false;
        for (const Param& p : f.params) {
            const auto [it, added] = params.emplace(Lower(p.name), p.at);
            if (!added)
                Error(p.at, "parameter " + Quote(p.name) + " is already declared at line " + std::to_string(it->second.line) +
                                ", column " + std::to_string(it->second.column) + " (names ignore case)");
            const auto ty = Resolve(p.type);
            if (p.hasDefault) {
                defaults = true;
                // The converted value is dropped, as the call just checks that the literal fits.
                // Call converts it again wherever the argument is left out.
                if (ty) LiteralFor(p.defaultValue, *ty, "the default value");
            } else if (defaults) {
                Error(p.at, "parameter " + Quote(p.name) + " needs a default value: it follows one that has one");
            }
        }
        // Called for its report of an unknown return type; the result is not needed.
        Resolve(f.returnType, true);
    }

    // First checks the declarations of the empty state and of the named states, then compiles the
    // bodies, and last the Get and Set functions of full properties. The output starts with the
    // empty state, followed by the named ones in source order.
    void Functions() {
        std::map<std::string, Location> seen;
        // Index 65535 is the first function past the limit, so the error points at it; the size
        // test keeps that index in range.
        if (s_.functions.size() > 65535) CountFits(s_.functions.size(), s_.functions[65535].at, "functions in one state");
        for (const FunctionDecl& f : s_.functions) {
            Fits(f.doc, f.docAt);
            const auto [it, added] = seen.emplace(Lower(f.name), f.at);
            if (!added)
                Error(f.at, "function " + Quote(f.name) + " is already defined at line " + std::to_string(it->second.line) +
                                ", column " + std::to_string(it->second.column) + " (names ignore case)");
            // A function may not share its name with a variable or property either; members_ was
            // filled by Members().
            if (members_.count(Lower(f.name)))
                Error(f.at, Quote(f.name) + " is already defined as a variable or property");
            CheckFunctionDecl(f, false);
            const std::string key = Lower(f.name);
            if (key == "getstate" || key == "gotostate")
                Error(f.at, Quote(f.name) + " is defined by the compiler for every script and cannot be defined again");
            if (!parentName_.empty()) {
                // Starts at the parent, so the function does not find itself. The search also
                // reaches the built-ins, so in a script with a parent an onBeginState has to match
                // the built-in's types.
                if (const auto over = FindFunction(parentName_, f.name)) {
                    if (!SameSignature(f, *over->decl))
                        Error(f.at, Quote(f.name) + " overrides the function of " + over->owner +
                                        " and must have the same return and parameter types");
                    else if (f.global != over->decl->global)
                        Error(f.at, Quote(f.name) + " overrides the function of " + over->owner +
                                        (over->decl->global ? ", which is Global" : ", which is not Global"));
                }
            }
        }
        bool sawAuto = false;
        std::map<std::string, Location> stateNames;
        for (const StateDecl& st : s_.states) {
            const auto [it, added] = stateNames.emplace(Lower(st.name), st.at);
            if (!added) Error(st.at, "the state " + Quote(st.name) + " is already defined at line " + std::to_string(it->second.line));
            if (st.automatic) {
                if (sawAuto) Error(st.at, "script already has the automatic state set, cannot have more than one");
                sawAuto = true;
                // With several automatic states the last one is kept here, but the error reported
                // for it makes the whole generation fail.
                out_.autoState = st.name;
            }
            std::map<std::string, Location> inState;
            for (const FunctionDecl& f : st.functions) {
                const auto [fit, fadded] = inState.emplace(Lower(f.name), f.at);
                if (!fadded) Error(f.at, "function " + Quote(f.name) + " is already defined in this state at line " +
                                             std::to_string(fit->second.line));
                CheckFunctionDecl(f, true);
                // Starts at this script, so a state may redefine a function of its own empty
                // state, of a parent's, or one of the built-in events. GetState and GotoState are
                // found among the built-ins too, and so have to be refused by name below.
                const auto base = FindFunction(s_.name, f.name);
                if (!base || (Lower(f.name) == "getstate" || Lower(f.name) == "gotostate"))
                    Error(f.at, Quote(f.name) + " is not defined in the empty state of this script or a parent: a state "
                                                "only redefines functions and events that exist there");
                else if (!SameSignature(f, *base->decl))
                    Error(f.at, Quote(f.name) + " must have the same return and parameter types as in the empty state");
            }
        }

        CodeState empty;
        for (const FunctionDecl& f : s_.functions) empty.functions.push_back(Compile(f));
        // Scripts that extend nothing carry the state functions (choices.h).
        if (s_.parent.empty() && !cycle_) AddStateFunctions(empty);
        // Has to be added before the loop over the named states, because the output keeps the
        // empty state first.
        out_.states.push_back(std::move(empty));
        for (const StateDecl& st : s_.states) {
            CodeState cs;
            cs.name = st.name;
            for (const FunctionDecl& f : st.functions) cs.functions.push_back(Compile(f));
            out_.states.push_back(std::move(cs));
        }
        // Counts properties alone, in step with the entries Members() added, while the member
        // order mixes variables and properties.
        std::size_t prop = 0;
        for (const auto& [isProperty, index] : s_.memberOrder) {
            if (!isProperty) continue;
            const PropertyDecl& p = s_.properties[index];
            CodeProperty& cp = out_.properties[prop++];
            // Auto properties have no functions, and the getter of a read-only one was already
            // made in Members().
            if (p.kind != PropertyDecl::Kind::Full) continue;
            if (p.getter) {
                cp.getter = Compile(*p.getter);
                // Stores the getter under the property's name in place of the name its declaration
                // carries; the setter is treated the same way.
                cp.getter->name = p.name;
            }
            if (p.setter) {
                cp.setter = Compile(*p.setter);
                cp.setter->name = p.name;
            }
        }
    }

    // Adds GetState and GotoState to a script that extends nothing, plus empty onEndState and
    // onBeginState where the script does not declare them. The code is built by hand without a
    // Context, so the operands have to follow the layouts that Emit and Call use elsewhere.
    void AddStateFunctions(CodeState& empty) {
        auto has = [&](const char* name) {
            for (const CodeFunction& f : empty.functions)
                if (Lower(f.name) == Lower(name)) return true;
            return false;
        };
        CodeFunction get;
        get.name = "GetState";
        get.returnType = "String";
        get.doc = kGetStateDoc;
        get.code.push_back({Op::Return, {Value::Ident("::State")}, false, {}, 0});
        CodeFunction go;
        go.name = "GotoState";
        go.returnType = "None";
        go.doc = kGotoStateDoc;
        go.params.push_back({"newState", "String"});
        // The two calls below return nothing but still need a place for their result, so the local
        // has to be listed here; NoneVar() cannot do it without a Context.
        go.locals.push_back({kNoneVar, "None"});
        // The order is the point of this body: onEndState is called while ::State still names the
        // old state, then the state changes, then onBeginState is called with the new one in
        // place. Moving the assignment would send one of the two events to the wrong state.
        go.code.push_back({Op::CallMethod, {Value::Ident("onEndState"), Value::Ident("self"), Value::Ident(kNoneVar)}, true, {}, 0});
        go.code.push_back({Op::Assign, {Value::Ident("::State"), Value::Ident("newState")}, false, {}, 0});
        go.code.push_back({Op::CallMethod, {Value::Ident("onBeginState"), Value::Ident("self"), Value::Ident(kNoneVar)}, true, {}, 0});
        empty.functions.push_back(std::move(get));
        empty.functions.push_back(std::move(go));
        // A version written by the script is already in the list from Compile, and a second
        // function of that name must not join it.
        if (!has("onEndState")) {
            CodeFunction e;
            e.name = "onEndState";
            e.returnType = "None";
            e.doc = kOnEndStateDoc;
            empty.functions.push_back(std::move(e));
        }
        if (!has("onBeginState")) {
            CodeFunction b;
            b.name = "onBeginState";
            b.returnType = "None";
            b.doc = kOnBeginStateDoc;
            empty.functions.push_back(std::move(b));
        }
    }

    // --- one function's body ----------------------------------------------------

    struct LocalVar {
        std::string name;  // as declared
        Ty ty;
    };

    // The working state of the one function being compiled. Temporaries and locals belong to a
    // function, so the pools start empty for each one.
    struct Context {
        // Points at the function under construction in Compile, which receives both instructions
        // and locals.
        CodeFunction* out = nullptr;
        bool global = false;
        Ty ret;
        // The first entry holds the parameters and the body's own locals, and each nested block
        // pushes another. Later entries are searched first.
        std::vector<std::map<std::string, LocalVar>> scopes;
        // Temporaries that hold no live value. A type is asked for by its text, so a String
        // temporary is not reused for an Int.
        std::map<std::string, std::vector<std::string>> freeTemps;  // by type text
        std::map<std::string, std::string> tempTypes;
        // Set once ::NoneVar is among the locals, so that it is listed once however many calls
        // need it.
        bool noneVar = false;
        // The source line given to each emitted instruction. Nested statements change it, so a
        // statement that emits after its body has to set it again.
        int line = 0;
    };

    // Builds the stored function from a declaration. It is not re-entrant, as ctx_ points at a
    // Context on this call's stack; Emit, Temp, FindLocal and the expression methods work just
    // while it is set.
    CodeFunction Compile(const FunctionDecl& f) {
        CodeFunction cf;
        cf.name = f.name;
        cf.returnType = f.returnType.Text();
        cf.doc = f.doc;
        cf.userFlags = UserFlags(f.flags, kFlagFunction, "a function");
        cf.global = f.global;
        cf.native = f.native;
        for (const Param& p : f.params) cf.params.push_back({p.name, p.type.Text()});
        // A native function has no body here, so it keeps its signature but gets no instructions,
        // locals or debug record.
        if (f.native) return cf;
        cf.debugRecord = true;
        Context ctx;
        ctx.out = &cf;
        ctx.global = f.global;
        // An unresolved return type has been reported by Resolve; Void then lets the body be
        // checked all the same.
        ctx.ret = Resolve(f.returnType, true).value_or(Base(Ty::K::Void));
        ctx.scopes.emplace_back();
        // Parameters go into the outermost scope, so a local with a parameter's name is refused by
        // LocalStatement. They are not added to locals, being listed in params already.
        for (const Param& p : f.params)
            if (const auto ty = Resolve(p.type)) ctx.scopes.back()[Lower(p.name)] = {p.name, *ty};
        ctx_ = &ctx;
        Body(f.body);
        ctx_ = nullptr;
        return cf;
    }

    // Appends an instruction without call arguments. Where there is a destination its place
    // depends on the opcode: first for arithmetic, casts, array reads and assignments, last for
    // PropGet.
    void Emit(Op op, std::vector<Value> operands) {
        ctx_->out->code.push_back({op, std::move(operands), false, {}, ctx_->line});
    }
    // The index the next instruction will get, used both to remember a jump and as a jump target.
    std::size_t Here() const { return ctx_->out->code.size(); }
    // Points the jump at index at to target.
    void Patch(std::size_t at, std::size_t target) {
        Instruction& in = ctx_->out->code[at];
        // Jumps count from the jump itself, and the offset is the last operand. A jump at 5 to 10
        // stores 5, and one at 9 back to 4 stores -5. The operand holds 0 until this call.
        in.operands.back() = Value::Int(static_cast<std::int32_t>(target) - static_cast<std::int32_t>(at));
    }

    // Hands out the most recently freed temporary of the type, or makes a new one and lists it as
    // a local. The caller holds the name until Release.
    Val Temp(const Ty& ty) {
        const std::string type = ty.Text();
        auto& pool = ctx_->freeTemps[type];
        std::string name;
        if (!pool.empty()) {
            name = pool.back();
            pool.pop_back();
        } else {
            // The counter runs on from function to function, so a new temporary's number is not
            // used twice in the script.
            name = "::temp" + std::to_string(tempCounter_++);
            ctx_->out->locals.push_back({name, type});
        }
        return {Value::Ident(name), ty, true};
    }
    // Returns a temporary to its pool; for other values it does nothing, so callers need not ask.
    // Each temporary has to be released once: twice would put its name in the pool twice, and two
    // live values would then share it.
    void Release(const Val& v) {
        if (v.temp) ctx_->freeTemps[v.ty.Text()].push_back(v.v.text);
    }
    // Adds the local on first use, so functions that call nothing without a result do not carry
    // it.
    Value NoneVar() {
        if (!ctx_->noneVar) {
            ctx_->out->locals.push_back({kNoneVar, "None"});
            ctx_->noneVar = true;
        }
        return Value::Ident(kNoneVar);
    }

    // Searches from the innermost block outwards and returns null when no visible local or
    // parameter has the name. The pointer is into a scope's map and ends with that scope.
    const LocalVar* FindLocal(const std::string& name) const {
        const std::string key = Lower(name);
        for (auto it = ctx_->scopes.rbegin(); it != ctx_->scopes.rend(); ++it) {
            const auto found = it->find(key);
            if (found != it->end()) return &found->second;
        }
        return nullptr;
    }

    void Body(const Block& block) {
        for (const auto& s : block) Statement(*s);
    }
    // Names declared in the block disappear at its end, but their locals stay listed in the
    // function. Body alone is used for the outermost block, which shares its scope with the
    // parameters.
    void Scoped(const Block& block) {
        ctx_->scopes.emplace_back();
        Body(block);
        ctx_->scopes.pop_back();
    }

    void Statement(const Stmt& s) {
        // Every instruction emitted for this statement gets its line, until a nested statement or
        // branch sets another.
        ctx_->line = s.at.line;
        switch (s.kind) {
            case StmtKind::Local: return LocalStatement(s);
            case StmtKind::Assign: return Assign(s);
            case StmtKind::Return: return ReturnStatement(s);
            case StmtKind::If: return IfStatement(s);
            case StmtKind::While: return WhileStatement(s);
            case StmtKind::Expression:
                // The result goes unused, so its temporary is freed at once; without this each
                // call made as a statement would keep one.
                if (const auto v = Gen(*s.value)) Release(*v);
                return;
        }
    }

    // Declares a local and stores its initial value. The name enters the scope after that value is
    // generated, so in "Int x = x + 1" the x on the right is not the new local.
    void LocalStatement(const Stmt& s) {
        const auto ty = Resolve(s.type);
        if (!ty) return;
        const std::string key = Lower(s.name);
        // Looks through all open scopes, so a block cannot redeclare a name of an enclosing block
        // or a parameter. Blocks that have ended no longer count.
        if (FindLocal(s.name)) {
            Error(s.at, "the variable " + Quote(s.name) + " is already defined in this function");
            return;
        }
        std::optional<Val> init;
        if (s.value) {
            init = Gen(*s.value);
            if (init) init = Coerce(*init, *ty, s.value->at);
        }
        // A name declared again in another block of the function shares its local.
        bool listed = false;
        // With "Int n" in both an If and its Else, the second finds the first and adds nothing.
        // With Int in one and Float in the other it is an error, since a local is listed by name
        // with one type.
        for (const NamedType& l : ctx_->out->locals) {
            if (Lower(l.name) != key) continue;
            listed = true;
            if (Lower(l.type) != Lower(ty->Text()))
                Error(s.at, "the variable " + Quote(s.name) + " is declared with another type elsewhere in this function (" +
                                l.type + "): a function's locals have one type each");
        }
        if (!listed) ctx_->out->locals.push_back({s.name, ty->Text()});
        ctx_->scopes.back()[key] = {s.name, *ty};
        if (init) {
            Emit(Op::Assign, {Value::Ident(s.name), init->v});
            Release(*init);
        }
    }

    // A Return without a value still carries an operand, of kind None. A value is converted to the
    // function's return type first, so returning an Int from a Float function emits a cast before
    // the Return.
    void ReturnStatement(const Stmt& s) {
        if (!s.value) {
            if (ctx_->ret.k != Ty::K::Void) Error(s.at, "Return needs a value of type " + ctx_->ret.Text());
            Emit(Op::Return, {Value{}});
            return;
        }
        if (ctx_->ret.k == Ty::K::Void) {
            Error(s.value->at, "a function that returns nothing cannot return a value");
            return;
        }
        auto v = Gen(*s.value);
        if (!v) return;
        v = Coerce(*v, ctx_->ret, s.value->at);
        if (!v) return;
        Emit(Op::Return, {v->v});
        Release(*v);
    }

    // For If c / x / Else / y, with c a variable and one instruction per body: 0 jmpf c, 1 x, 2
    // jmp, 3 y. The jmpf goes to 3, offset 3, and the jmp to 4, offset 2. Each branch but the last
    // ends with a jump past all the others.
    void IfStatement(const Stmt& s) {
        std::vector<std::size_t> toEnd;
        for (std::size_t b = 0; b < s.branches.size(); ++b) {
            const Branch& br = s.branches[b];
            // An ElseIf condition then gets the line of its own branch and not that of the last
            // statement before it.
            ctx_->line = br.at.line;
            std::optional<std::size_t> skip;
            // The Else branch has no condition, so no jump skips it; it is reached when those
            // before it fail.
            if (br.condition) {
                const auto c = Condition(*br.condition);
                if (c) {
                    skip = Here();
                    Emit(Op::JmpF, {c->v, Value::Int(0)});
                    // The jump has read the condition, so the body may reuse its temporary.
                    Release(*c);
                }
            }
            Scoped(br.body);
            const bool last = b + 1 == s.branches.size();
            if (!last) {
                ctx_->line = br.at.line;
                toEnd.push_back(Here());
                Emit(Op::Jmp, {Value::Int(0)});
            }
            // Patched after the jump that closes the body, so a false condition lands on the next
            // branch and not on that jump.
            if (skip) Patch(*skip, Here());
        }
        // The end is known once every branch is out; a target just past the last instruction is
        // possible here.
        for (std::size_t j : toEnd) Patch(j, Here());
    }

    // For "While i < 3" with "i += 1": 0 cmplt, 1 jmpf, 2 iadd, 3 assign, 4 jmp. The jmp goes back
    // to 0, offset -4, and the jmpf to 5, offset 4.
    void WhileStatement(const Stmt& s) {
        // Taken before the condition is generated, so that each pass evaluates it again.
        const std::size_t start = Here();
        const auto c = Condition(*s.value);
        std::optional<std::size_t> exit;
        if (c) {
            exit = Here();
            Emit(Op::JmpF, {c->v, Value::Int(0)});
            Release(*c);
        }
        // The body is generated even when the condition failed, so that its errors are reported in
        // the same run.
        Scoped(s.body);
        // The body's statements have moved the line on, and the jump back belongs to the While.
        ctx_->line = s.at.line;
        const std::size_t back = Here();
        Emit(Op::Jmp, {Value::Int(0)});
        Patch(back, start);
        if (exit) Patch(*exit, Here());
    }

    // A condition: any value; jumps test its truth value.
    std::optional<Val> Condition(const Expr& e) {
        // No cast to Bool is emitted, so JmpF may get an Int, an object or a String directly. A
        // call that returns nothing is refused.
        auto v = Gen(e);
        if (v && v->ty.k == Ty::K::Void) {
            Error(e.at, "the condition returns nothing");
            return std::nullopt;
        }
        return v;
    }

    // --- conversions -----------------------------------------------------------

    bool Implicit(const Ty& from, const Ty& to) {
        // Says whether a value converts without an "as". Order matters: Void is ruled out before
        // Bool and String, which accept everything else, arrays and None included.
        if (from == to) return true;
        if (from.k == Ty::K::Void || to.k == Ty::K::Void) return false;
        if (to.Is(Ty::K::Bool) || to.Is(Ty::K::String)) return true;
        // Int widens to Float unasked; Float to Int needs a cast.
        if (to.Is(Ty::K::Float)) return from.Is(Ty::K::Int);
        if (from.k == Ty::K::NoneLit) return to.array || to.k == Ty::K::Object;
        // Goes up the chain: if B extends A, a B is accepted as an A, while an A needs "as B".
        if (to.Is(Ty::K::Object) && from.Is(Ty::K::Object)) return IsChildOf(from.cls, to.cls);
        return false;
    }

    // All that Implicit allows, and besides that numbers from Int, Float, Bool or String and an
    // object taken down to a child script. Two scripts with neither an ancestor of the other
    // cannot be cast to each other.
    bool Explicit(const Ty& from, const Ty& to) {
        if (Implicit(from, to)) return true;
        if (to.Is(Ty::K::Int) || to.Is(Ty::K::Float))
            return from.Is(Ty::K::Int) || from.Is(Ty::K::Float) || from.Is(Ty::K::Bool) || from.Is(Ty::K::String);
        if (to.Is(Ty::K::Object) && from.Is(Ty::K::Object)) return IsChildOf(to.cls, from.cls);
        return false;
    }

    std::string Article(const Ty& t) {
        const std::string text = t.k == Ty::K::NoneLit ? "None" : t.Text();
        if (t.k == Ty::K::NoneLit) return "None";
        // Setting the 0x20 bit lowers an ASCII letter, so "Int" becomes "an Int" and "Bool" "a
        // Bool". An empty name is given 'x' so that text[0] is not read.
        const char c = static_cast<char>(text.empty() ? 'x' : (text[0] | 0x20));
        return (c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' ? "an " : "a ") + text;
    }

    // Makes v a value of type to, or reports why it cannot. When a cast is made, v has been
    // released and the caller has to go on with the returned value; when the types match, v comes
    // back as it was and still has to be released.
    std::optional<Val> Coerce(const Val& v, const Ty& to, Location at) {
        if (v.ty == to) return v;
        if (v.ty.k == Ty::K::Void) {
            Error(at, "the call returns nothing, and a value of type " + to.Text() + " is needed here");
            return std::nullopt;
        }
        if (!Implicit(v.ty, to)) {
            // The hint about "as" is added just where such a cast would be accepted.
            Error(at, "type mismatch: cannot convert " + Article(v.ty) + " to " + Article(to) +
                          (Explicit(v.ty, to) ? " without a cast ('as " + to.Text() + "')" : ""));
            return std::nullopt;
        }
        return CastTo(v, to);
    }

    Val CastTo(const Val& v, const Ty& to) {
        // Freed before the target is taken, which is sound because the very next instruction reads
        // it. The Value in v stays usable for that one instruction.
        Release(v);
        Val t = Temp(to);
        Emit(Op::Cast, {t.v, v.v});
        return t;
    }

    // --- expressions -------------------------------------------------------------

    std::optional<Val> Gen(const Expr& e) {
        switch (e.kind) {
            case ExprKind::Literal:
                if (!Fits(e.literal.text, e.at)) return std::nullopt;
                return LiteralVal(e.literal);
            case ExprKind::Name: return NameVal(e);
            case ExprKind::Self:
                // A Global function is called without an object, so self has nothing to stand for
                // there.
                if (ctx_->global) {
                    Error(e.at, "a Global function has no Self");
                    return std::nullopt;
                }
                return Val{Value::Ident("self"), Own(), false};
            case ExprKind::Parent:
                Error(e.at, "Parent only calls the parent script's functions: Parent.Function()");
                return std::nullopt;
            case ExprKind::Binary: return BinaryVal(e);
            case ExprKind::Unary: return UnaryVal(e);
            case ExprKind::Cast: return CastVal(e);
            case ExprKind::NewArray: return NewArrayVal(e);
            case ExprKind::Index: return IndexVal(e);
            case ExprKind::Member: return MemberVal(e);
            case ExprKind::Call: return CallVal(e);
        }
        return std::nullopt;
    }

    // Literals are used as operands directly and take no temporary. None keeps the default Value,
    // whose kind is None, and gets a type that conversions recognise.
    Val LiteralVal(const Literal& l) {
        Val v;
        switch (l.kind) {
            case Literal::Kind::None: v.ty = Base(Ty::K::NoneLit); break;
            case Literal::Kind::Int: v.v = Value::Int(l.integer); v.ty = Base(Ty::K::Int); break;
            case Literal::Kind::Float: v.v.kind = Value::Kind::Float; v.v.real = l.real; v.ty = Base(Ty::K::Float); break;
            case Literal::Kind::String: v.v.kind = Value::Kind::String; v.v.text = l.text; v.ty = Base(Ty::K::String); break;
            case Literal::Kind::Bool: v.v.kind = Value::Kind::Bool; v.v.boolean = l.boolean; v.ty = Base(Ty::K::Bool); break;
        }
        return v;
    }

    // What a bare name stands for.
    struct Named {
        enum class What { Nothing, Local, Variable, AutoProperty, Property, Script } what = What::Nothing;
        std::string name;  // as declared
        Ty ty;
        PropertyRef property;
    };

    // The order settles which meaning hides which: locals and parameters, then this script's
    // variables, then properties of the script and its parents, then scripts. A local named like a
    // script therefore hides the script, in Name.Function() too. Nothing is reported for an
    // unknown name; callers do that.
    Named Lookup(const std::string& name, Location at) {
        Named n;
        if (const LocalVar* l = FindLocal(name)) return {Named::What::Local, l->name, l->ty, {}};
        const auto var = variables_.find(Lower(name));
        if (var != variables_.end()) return {Named::What::Variable, var->second.name, var->second.ty, {}};
        if (const auto p = FindProperty(s_.name, name)) {
            n.property = *p;
            // The declared spelling is taken, because names like ::P_var are built from it.
            n.name = p->decl->name;
            n.ty = ResolveAt(p->decl->type, at).value_or(Base(Ty::K::Void));
            n.what = p->decl->kind == PropertyDecl::Kind::Auto ? Named::What::AutoProperty : Named::What::Property;
            return n;
        }
        if (const ScriptDecl* d = Decl(name)) {
            n.what = Named::What::Script;
            n.name = d->name.empty() ? name : d->name;
        }
        return n;
    }

    // Applies to script variables and properties. Locals and parameters are usable in Global
    // functions, and callers do not ask about them.
    bool MemberUseAllowed(const Named& n, Location at) {
        if (!ctx_->global) return true;
        Error(at, "a Global function cannot use the " +
                      std::string(n.what == Named::What::Variable ? "variable " : "property ") + Quote(n.name) +
                      ": it runs without an object");
        return false;
    }

    std::optional<Val> NameVal(const Expr& e) {
        const Named n = Lookup(e.name, e.at);
        switch (n.what) {
            case Named::What::Local: return Val{Value::Ident(n.name), n.ty, false};
            case Named::What::Variable:
                if (!MemberUseAllowed(n, e.at)) return std::nullopt;
                return Val{Value::Ident(n.name), n.ty, false};
            case Named::What::AutoProperty:
                if (!MemberUseAllowed(n, e.at)) return std::nullopt;
                // Reads the hidden variable as a plain operand, with no PropGet, for a parent's
                // auto property as well.
                return Val{Value::Ident("::" + n.name + "_var"), n.ty, false};
            case Named::What::Property: {
                if (!MemberUseAllowed(n, e.at)) return std::nullopt;
                // A read-only auto property has no getter in its declaration, since Members()
                // makes one, so its kind has to be tested too.
                if (!(n.property.decl->kind == PropertyDecl::Kind::AutoReadOnly || n.property.decl->getter)) {
                    Error(e.at, "the property " + Quote(n.name) + " has no Get function and cannot be read");
                    return std::nullopt;
                }
                Val t = Temp(n.ty);
                // PropGet takes the name, the object and then the destination, unlike arithmetic,
                // where the destination comes first.
                Emit(Op::PropGet, {Value::Ident(n.name), Value::Ident("self"), t.v});
                return t;
            }
            case Named::What::Script:
                Error(e.at, Quote(e.name) + " is a script, not a value");
                return std::nullopt;
            case Named::What::Nothing: break;
        }
        Error(e.at, "variable " + e.name + " is undefined");
        return std::nullopt;
    }

    // Any value can follow '!', and Not gives a Bool without a cast; '-' takes an Int or a Float
    // and keeps its type.
    std::optional<Val> UnaryVal(const Expr& e) {
        const auto a = Gen(*e.left);
        if (!a) return std::nullopt;
        if (e.op == "!") {
            if (a->ty.k == Ty::K::Void) {
                Error(e.at, "'!' needs a value, and the call returns nothing");
                return std::nullopt;
            }
            Release(*a);
            Val t = Temp(Base(Ty::K::Bool));
            Emit(Op::Not, {t.v, a->v});
            return t;
        }
        if (!a->ty.Is(Ty::K::Int) && !a->ty.Is(Ty::K::Float)) {
            Error(e.at, "unary '-' takes an Int or a Float, not " + Article(a->ty));
            return std::nullopt;
        }
        // The operand is freed first, so the result may take its name: negating ::temp0 can emit
        // "ineg ::temp0 ::temp0".
        Release(*a);
        Val t = Temp(a->ty);
        Emit(a->ty.Is(Ty::K::Int) ? Op::INeg : Op::FNeg, {t.v, a->v});
        return t;
    }

    // Both the operand and the type are worked out before either is tested, so errors in both are
    // reported.
    std::optional<Val> CastVal(const Expr& e) {
        const auto a = Gen(*e.left);
        const auto to = Resolve(e.type);
        if (!a || !to) return std::nullopt;
        // A cast to the same type emits no instruction; the value, temporary or not, passes on to
        // the consumer.
        if (a->ty == *to) return a;
        if (!Explicit(a->ty, *to)) {
            Error(e.at, "cannot cast " + Article(a->ty) + " to " + Article(*to) + ", types are incompatible");
            return std::nullopt;
        }
        return CastTo(*a, *to);
    }

    std::optional<Val> NewArrayVal(const Expr& e) {
        // The element type is resolved alone and marked as an array afterwards, so it does not
        // matter whether the written type carried the mark. New Int[5] gives a temporary of type
        // Int[] and an ArrayCreate with 5.
        TypeName element = e.type;
        element.array = false;
        auto ty = Resolve(element);
        if (!ty) return std::nullopt;
        ty->array = true;
        Val t = Temp(*ty);
        Emit(Op::ArrayCreate, {t.v, Value::Int(e.size)});
        return t;
    }

    std::optional<Val> ArrayOperand(const Expr& e) {
        auto a = Gen(e);
        if (!a) return std::nullopt;
        if (!a->ty.array) {
            Error(e.at, "an array is needed here, found " + Article(a->ty));
            return std::nullopt;
        }
        return a;
    }

    // No conversion is tried, so a Float index is an error and not a cast. The start index of Find
    // and RFind goes through here too.
    std::optional<Val> IntOperand(const Expr& e) {
        auto i = Gen(e);
        if (!i) return std::nullopt;
        if (!i->ty.Is(Ty::K::Int)) {
            Error(e.at, "an array index is an Int, found " + Article(i->ty));
            return std::nullopt;
        }
        return i;
    }

    // Both operands are generated before either is tested. They are freed before the result is
    // taken, so in a[b[i]] the inner element's temporary can also receive the outer one when both
    // arrays hold Ints.
    std::optional<Val> IndexVal(const Expr& e) {
        const auto a = ArrayOperand(*e.left);
        const auto i = IntOperand(*e.right);
        if (!a || !i) return std::nullopt;
        Release(*a);
        Release(*i);
        Val t = Temp(a->ty.Element());
        Emit(Op::ArrayGetElement, {t.v, a->v, i->v});
        return t;
    }

    // The object before '.', which must not be a literal.
    std::optional<Val> ObjectOperand(const Expr& e) {
        auto o = Gen(e);
        if (!o) return std::nullopt;
        // Variables and results are identifiers, and any other kind is a literal. None is the
        // usual case, as in None.Foo(), but a number or string before the dot ends here too.
        if (o->v.kind != Value::Kind::Identifier) {
            Error(e.at, "None has no members");
            return std::nullopt;
        }
        return o;
    }

    // Reads a property through an object. An auto property reached this way, even on Self, uses
    // PropGet; the direct use of its variable is for the bare name.
    std::optional<Val> MemberVal(const Expr& e) {
        if (e.left->kind == ExprKind::Parent) {
            Error(e.left->at, "Parent only calls the parent script's functions: Parent.Function()");
            return std::nullopt;
        }
        const auto o = ObjectOperand(*e.left);
        if (!o) return std::nullopt;
        // Length is the one member an array has; it becomes ArrayLength and gives an Int.
        if (o->ty.array) {
            if (Lower(e.name) != "length") {
                Error(e.at, "an array has Length, Find and RFind, not " + Quote(e.name));
                return std::nullopt;
            }
            Release(*o);
            Val t = Temp(Base(Ty::K::Int));
            Emit(Op::ArrayLength, {t.v, o->v});
            return t;
        }
        if (o->ty.k != Ty::K::Object) {
            Error(e.at, Article(o->ty) + " has no property " + Quote(e.name));
            return std::nullopt;
        }
        const auto p = FindProperty(o->ty.cls, e.name);
        if (!p) {
            Error(e.at, e.name + " is not a property on script " + o->ty.cls + " or one of its parents");
            return std::nullopt;
        }
        if (p->decl->kind == PropertyDecl::Kind::Full && !p->decl->getter) {
            Error(e.at, "the property " + Quote(p->decl->name) + " has no Get function and cannot be read");
            return std::nullopt;
        }
        const auto ty = ResolveAt(p->decl->type, e.at);
        if (!ty) return std::nullopt;
        // The object's temporary is freed just before the result is taken, and PropGet reads the
        // object as it writes the result.
        Release(*o);
        Val t = Temp(*ty);
        Emit(Op::PropGet, {Value::Ident(p->decl->name), o->v, t.v});
        return t;
    }

    // Both sides coerced to one type by the language's rule.
    std::optional<Val> BinaryVal(const Expr& e) {
        if (e.op == "&&" || e.op == "||") return LogicVal(e);
        // The left side is generated first, and its temporary stays reserved while the right side
        // is worked out, so the right side cannot overwrite it.
        auto l = Gen(*e.left);
        auto r = Gen(*e.right);
        if (!l || !r) return std::nullopt;
        return Arithmetic(e.op, *l, *r, e.at);
    }

    // Also used for "+=" and the like, with the target's current value as l. It takes over both
    // operands and releases them, so callers must not release them again.
    std::optional<Val> Arithmetic(const std::string& op, Val l, Val r, Location at) {
        if (l.ty.k == Ty::K::Void || r.ty.k == Ty::K::Void) {
            Error(at, "'" + op + "' needs two values, and a call there returns nothing");
            return std::nullopt;
        }
        const bool compare = op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=";
        const bool equality = op == "==" || op == "!=";
        auto mismatch = [&] {
            Error(at, "'" + op + "' cannot be used on " + Article(l.ty) + " and " + Article(r.ty));
            return std::nullopt;
        };
        // Replaces l and r by their converted values. CastTo has released the originals, so
        // keeping them would free one temporary twice and lose the new one.
        auto both = [&](const Ty& ty) {
            auto lc = Coerce(l, ty, at);
            if (!lc) return false;
            auto rc = Coerce(r, ty, at);
            if (!rc) return false;
            l = *lc;
            r = *rc;
            return true;
        };
        Ty common;
        const bool anyString = l.ty.Is(Ty::K::String) || r.ty.Is(Ty::K::String);
        const bool anyBool = l.ty.Is(Ty::K::Bool) || r.ty.Is(Ty::K::Bool);
        const bool anyFloat = l.ty.Is(Ty::K::Float) || r.ty.Is(Ty::K::Float);
        const bool numeric = (l.ty.Is(Ty::K::Int) || l.ty.Is(Ty::K::Float)) && (r.ty.Is(Ty::K::Int) || r.ty.Is(Ty::K::Float));
        // String comes before Bool and Bool before numbers. With nothing in the pools, "n = " + 5
        // casts 5 into ::temp0 of type String and then emits strcat ::temp0 "n = " ::temp0.
        if (anyString && (op == "+" || equality)) {
            common = Base(Ty::K::String);
        } else if (anyBool && equality) {
            common = Base(Ty::K::Bool);
        } else if (numeric) {
            // One Float makes both sides Float: i + f casts i to a Float temporary and uses fadd,
            // while two Ints stay with iadd, and two Ints divided use idiv.
            common = anyFloat ? Base(Ty::K::Float) : Base(Ty::K::Int);
            if (op == "%" && anyFloat) {
                Error(at, "'%' takes Int operands");
                return std::nullopt;
            }
        } else if (equality) {
            // What is left for == and != is objects, arrays and None. An object against None takes
            // the object's type and casts None to it; a child script against its parent takes the
            // parent's type, on whichever side it stands. Unrelated scripts are refused.
            if (l.ty == r.ty) common = l.ty;
            else if (Implicit(r.ty, l.ty)) common = l.ty;
            else if (Implicit(l.ty, r.ty)) common = r.ty;
            else return mismatch();
            if (common.k == Ty::K::NoneLit) common = Base(Ty::K::NoneLit);
        } else {
            return mismatch();
        }
        if (!both(common)) return std::nullopt;
        // Freed before the result is taken, so a + b + c on Ints needs one temporary: iadd ::temp0
        // a b, then iadd ::temp0 ::temp0 c.
        Release(l);
        Release(r);
        const bool isFloat = common.Is(Ty::K::Float);
        Op code;
        if (op == "+") code = common.Is(Ty::K::String) ? Op::StrCat : isFloat ? Op::FAdd : Op::IAdd;
        else if (op == "-") code = isFloat ? Op::FSub : Op::ISub;
        else if (op == "*") code = isFloat ? Op::FMul : Op::IMul;
        else if (op == "/") code = isFloat ? Op::FDiv : Op::IDiv;
        else if (op == "%") code = Op::IMod;
        else if (equality) code = Op::CmpEq;
        else if (op == "<") code = Op::CmpLt;
        else if (op == "<=") code = Op::CmpLe;
        else if (op == ">") code = Op::CmpGt;
        else code = Op::CmpGe;
        // A comparison gives a Bool whatever type its operands share; arithmetic keeps the shared
        // type.
        Val t = Temp(compare ? Base(Ty::K::Bool) : common);
        Emit(code, {t.v, l.v, r.v});
        // There is no opcode for "not equal", so the result of cmpeq is inverted in place.
        if (op == "!=") Emit(Op::Not, {t.v, t.v});
        return t;
    }

    // a && b: assign t a; jmpf t end; assign t b. (|| with jmpt.)
    std::optional<Val> LogicVal(const Expr& e) {
        // The right side runs just when the left has not settled the result. With Bool variables a
        // && b gives 0 assign t a, 1 jmpf t, 2 assign t b, and the jump goes to 3, offset 2,
        // leaving a's value in t.
        auto l = Gen(*e.left);
        if (!l) return std::nullopt;
        l = Coerce(*l, Base(Ty::K::Bool), e.left->at);
        if (!l) return std::nullopt;
        // Taken while l is still held, so t is a different temporary from l, and kept through the
        // right side so that nothing generated there can overwrite it.
        Val t = Temp(Base(Ty::K::Bool));
        Emit(Op::Assign, {t.v, l->v});
        Release(*l);
        const std::size_t jump = Here();
        Emit(e.op == "&&" ? Op::JmpF : Op::JmpT, {t.v, Value::Int(0)});
        auto r = Gen(*e.right);
        if (r) r = Coerce(*r, Base(Ty::K::Bool), e.right->at);
        if (r) {
            Emit(Op::Assign, {t.v, r->v});
            Release(*r);
        }
        // The target is the instruction after the second assignment, so both paths meet with the
        // result in t.
        Patch(jump, Here());
        return t;
    }

    // --- calls -------------------------------------------------------------------

    std::optional<Val> CallVal(const Expr& e) {
        // Sorts a call by what stands before the dot: nothing, Parent, a script's name, or a
        // value. Each case finds the function, checks that its being Global suits the form of the
        // call, and picks the opcode; Call does the rest.
        if (!e.left) {
            // This script, its parents and the built-ins come before the imports, so an inherited
            // function hides an imported one of the same name.
            if (const auto f = FindFunction(s_.name, e.name)) {
                if (f->decl->global) return Call(Op::CallStatic, Value::Ident(f->owner), *f, e);
                if (ctx_->global) {
                    Error(e.at, "a Global function cannot call " + Quote(f->decl->name) + ", which needs an object");
                    return std::nullopt;
                }
                return Call(Op::CallMethod, Value::Ident("self"), *f, e);
            }
            std::optional<FunctionRef> found;
            // Just the functions an imported script declares itself are searched, not its
            // parents', and those that are not Global are passed over.
            for (const ScriptDecl* d : imports_) {
                for (const FunctionDecl& f : d->functions) {
                    if (Lower(f.name) != Lower(e.name) || !f.global) continue;
                    // Differing owners make the call ambiguous; a script imported twice meets
                    // itself and is no conflict.
                    if (found && Lower(found->owner) != Lower(d->name)) {
                        Error(e.at, Quote(e.name) + " is ambiguous: both " + found->owner + " and " + d->name +
                                        " have it; write which, as " + d->name + "." + e.name + "()");
                        return std::nullopt;
                    }
                    found = FunctionRef{&f, d->name};
                }
            }
            if (found) return Call(Op::CallStatic, Value::Ident(found->owner), *found, e);
            Error(e.at, e.name + " is not a function or does not exist");
            return std::nullopt;
        }
        if (e.left->kind == ExprKind::Parent) {
            if (ctx_->global) {
                Error(e.left->at, "a Global function has no Parent");
                return std::nullopt;
            }
            if (parentName_.empty()) {
                Error(e.left->at, "Parent is used, and the script extends nothing");
                return std::nullopt;
            }
            // Starts above this script, so that an override can call the version it replaces
            // without finding itself.
            const auto f = FindFunction(parentName_, e.name);
            if (!f || f->decl->global) {
                Error(e.at, e.name + " is not a function of " + parentName_ + " or its parents");
                return std::nullopt;
            }
            return Call(Op::CallParent, Value{}, *f, e);
        }
        if (e.left->kind == ExprKind::Name) {
            // Needed before the general case, because Gen reports a script's name as not being a
            // value. A variable or property of that name has already won in Lookup, and the call
            // then goes to the object it holds.
            const Named n = Lookup(e.left->name, e.left->at);
            if (n.what == Named::What::Script) {
                const auto f = FindFunction(n.name, e.name);
                if (!f || !f->decl->global) {
                    Error(e.at, f ? Quote(e.name) + " is not Global: it is called on an object of " + n.name
                                  : e.name + " is not a function of " + n.name + " or does not exist");
                    return std::nullopt;
                }
                return Call(Op::CallStatic, Value::Ident(n.name), *f, e);
            }
        }
        const auto o = ObjectOperand(*e.left);
        if (!o) return std::nullopt;
        if (o->ty.array) return FindCall(e, *o);
        if (o->ty.k != Ty::K::Object) {
            Error(e.at, Article(o->ty) + " has no function " + Quote(e.name));
            return std::nullopt;
        }
        const auto f = FindFunction(o->ty.cls, e.name);
        if (!f) {
            Error(e.at, e.name + " is not a function of " + o->ty.cls + " or its parents");
            return std::nullopt;
        }
        if (f->decl->global) {
            Error(e.at, Quote(e.name) + " is Global: call it as " + f->owner + "." + e.name + "()");
            return std::nullopt;
        }
        // The object's Val is passed along as well, so Call can free its temporary after the
        // arguments are generated.
        return Call(Op::CallMethod, o->v, *f, e, &*o);
    }

    // Compiles Find and RFind, which are instructions and not functions, so names, defaults and
    // parameter matching from Call do not apply.
    std::optional<Val> FindCall(const Expr& e, const Val& array) {
        const std::string n = Lower(e.name);
        if (n != "find" && n != "rfind") {
            Error(e.at, "an array has Length, Find and RFind, not " + Quote(e.name));
            return std::nullopt;
        }
        if (e.arguments.empty() || e.arguments.size() > 2) {
            Error(e.at, e.name + " takes the value to look for and, optionally, the index to start at");
            return std::nullopt;
        }
        for (const Argument& a : e.arguments)
            if (!a.name.empty()) {
                Error(a.at, e.name + " takes its arguments in order, without names");
                return std::nullopt;
            }
        auto v = Gen(*e.arguments[0].value);
        if (!v) return std::nullopt;
        // The value sought takes the element's type: an Int looked for in a Float array is cast
        // first.
        v = Coerce(*v, array.ty.Element(), e.arguments[0].at);
        if (!v) return std::nullopt;
        // The instruction needs a start index even when none is written: 0 for a search from the
        // front, -1 for RFind, which begins at the last element.
        Value start = Value::Int(n == "find" ? 0 : -1);
        std::optional<Val> s;
        if (e.arguments.size() == 2) {
            s = IntOperand(*e.arguments[1].value);
            if (!s) return std::nullopt;
            start = s->v;
        }
        // The array, the value and the start are all held until every operand is generated;
        // freeing one sooner would let a later one overwrite it.
        Release(array);
        Release(*v);
        if (s) Release(*s);
        Val t = Temp(Base(Ty::K::Int));
        Emit(n == "find" ? Op::ArrayFindElement : Op::ArrayRFindElement, {array.v, t.v, v->v, start});
        return t;
    }

    // Arguments matched to the callee's parameters (positional, then named),
    // omitted ones filled with their defaults, each converted to its type.
    std::optional<Val> Call(Op op, Value object, const FunctionRef& f, const Expr& e, const Val* objectVal = nullptr) {
        // Works in four steps: match arguments to parameters, generate the written ones, fill in
        // the defaults, then emit. A fault clears ok and the steps go on, so one call can report
        // several errors, and nothing is emitted for a faulty call.
        const FunctionDecl& d = *f.decl;
        // One slot per parameter, null while nothing was given for it; a slot still null later
        // takes the default.
        std::vector<const Argument*> byParam(d.params.size(), nullptr);
        bool named = false, ok = true;
        std::size_t position = 0;
        for (const Argument& a : e.arguments) {
            if (a.name.empty()) {
                if (named) {
                    Error(a.at, "a positional argument cannot follow a named one");
                    ok = false;
                    continue;
                }
                if (position >= d.params.size()) {
                    Error(a.at, "too many arguments: " + d.name + " takes " + std::to_string(d.params.size()));
                    ok = false;
                    // Stops at the first surplus argument, so a call with many of them is reported
                    // once.
                    break;
                }
                byParam[position++] = &a;
                continue;
            }
            named = true;
            std::size_t k = 0;
            while (k < d.params.size() && Lower(d.params[k].name) != Lower(a.name)) ++k;
            if (k == d.params.size()) {
                Error(a.at, d.name + " has no parameter named " + Quote(a.name));
                ok = false;
            } else if (byParam[k]) {
                // For f(Int a), the call f(1, a = 2) ends here: the positional 1 has already
                // filled the slot.
                Error(a.at, "the parameter " + Quote(d.params[k].name) + " is given twice");
                ok = false;
            } else {
                byParam[k] = &a;
            }
        }
        std::vector<Val> args(d.params.size());
        // Evaluated in the order written.
        std::vector<std::size_t> order;
        // For f(a, b) called as f(b = g(), a = h()), order is 1, 0: g runs before h, though the
        // instruction lists a's value first.
        for (const Argument& a : e.arguments)
            for (std::size_t k = 0; k < byParam.size(); ++k)
                if (byParam[k] == &a) order.push_back(k);
        for (std::size_t k : order) {
            const auto ty = ResolveAt(d.params[k].type, e.at);
            // Generated even when the parameter's type is unknown, so that errors inside the
            // argument are still reported.
            auto v = Gen(*byParam[k]->value);
            if (v && ty) v = Coerce(*v, *ty, byParam[k]->at);
            if (!v || !ty) {
                ok = false;
                continue;
            }
            args[k] = *v;
        }
        for (std::size_t k = 0; k < d.params.size(); ++k) {
            if (byParam[k]) continue;
            const Param& p = d.params[k];
            if (!p.hasDefault) {
                Error(e.at, "argument " + p.name + " is not specified and has no default value");
                ok = false;
                continue;
            }
            const auto ty = ResolveAt(p.type, e.at);
            if (!ty) {
                ok = false;
                continue;
            }
            Literal value = p.defaultValue;
            // The literal sits in the callee's source, so an error about it is placed at the call.
            value.at = e.at;
            const auto lit = LiteralFor(value, *ty, "the default value");
            if (!lit) {
                ok = false;
                continue;
            }
            if (lit->kind == Value::Kind::None) {
                // A default of None is cast to a temporary of the parameter's type, as a written
                // None would be; other defaults are passed as literals, already converted.
                args[k] = CastTo(Val{Value{}, Base(Ty::K::NoneLit), false}, *ty);
            } else {
                args[k] = Val{*lit, *ty, false};
            }
        }
        if (!ok) return std::nullopt;
        const auto ret = ResolveAt(d.returnType, e.at, true);
        if (!ret) return std::nullopt;
        // Held until now because the arguments were generated while the object was still waiting
        // to be used.
        if (objectVal) Release(*objectVal);
        Instruction in;
        in.call = true;
        in.line = ctx_->line;
        in.op = op;
        // Arguments are freed together after all are generated, and before the result is taken, so
        // the result may use the name of one of them.
        for (const Val& a : args) {
            in.arguments.push_back(a.v);
            Release(a);
        }
        Val result;
        // ::NoneVar is no temporary, so a later Release leaves it alone. The Void type lets the
        // consumer report that there is no value.
        if (ret->k == Ty::K::Void) result = Val{NoneVar(), *ret, false};
        else result = Temp(*ret);
        const Value name = Value::Ident(d.name);
        // The layouts differ: callmethod has name, object, result; callparent name, result;
        // callstatic script, name, result. AddStateFunctions writes the first of these by hand.
        if (op == Op::CallMethod) in.operands = {name, object, result.v};
        else if (op == Op::CallParent) in.operands = {name, result.v};
        else in.operands = {object, name, result.v};
        ctx_->out->code.push_back(std::move(in));
        return result;
    }

    // --- assignment ----------------------------------------------------------------

    // The value to store for `target op= value`: value itself for '=', else
    // the current value combined with it.
    std::optional<Val> Stored(const Stmt& s, const Ty& ty, const std::optional<Val>& current) {
        // Returns the value in the target's type, to be released by the caller. For a compound
        // operator Arithmetic also takes over current.
        auto v = Gen(*s.value);
        if (!v) return std::nullopt;
        if (s.op != "=") {
            if (!current) return std::nullopt;
            // The operator is the first character, "+" for "+=". The common type follows the usual
            // rules, so i += 1.5 on an Int gives a Float, which the Coerce below refuses to store
            // without a cast.
            v = Arithmetic(s.op.substr(0, 1), *current, *v, s.at);
            if (!v) return std::nullopt;
        }
        return Coerce(*v, ty, s.value->at);
    }

    // Targets are a name, a member or an array element. Anything that is neither of the first two
    // is read as an element, with left as the array and right as the index, so the parser must not
    // pass other kinds.
    void Assign(const Stmt& s) {
        const Expr& target = *s.target;
        if (target.kind == ExprKind::Name) {
            const Named n = Lookup(target.name, target.at);
            switch (n.what) {
                case Named::What::Local:
                case Named::What::Variable:
                case Named::What::AutoProperty: {
                    // Locals are usable in a Global function; script variables and properties are
                    // not.
                    if (n.what != Named::What::Local && !MemberUseAllowed(n, target.at)) return;
                    const std::string name = n.what == Named::What::AutoProperty ? "::" + n.name + "_var" : n.name;
                    // Not a temporary, so Arithmetic can release it without effect and the
                    // variable is read directly: x += 1 on an Int gives iadd ::temp0 x 1, then
                    // assign x ::temp0.
                    const Val current{Value::Ident(name), n.ty, false};
                    const auto v = Stored(s, n.ty, current);
                    if (!v) return;
                    Emit(Op::Assign, {Value::Ident(name), v->v});
                    Release(*v);
                    return;
                }
                case Named::What::Property:
                    if (!MemberUseAllowed(n, target.at)) return;
                    // A property with its own functions, or a read-only one, named without an
                    // object belongs to self.
                    return PropertyStore(s, Val{Value::Ident("self"), Own(), false}, n.property, target.at);
                case Named::What::Script:
                    Error(target.at, Quote(target.name) + " is a script and cannot be assigned");
                    return;
                case Named::What::Nothing:
                    Error(target.at, "variable " + target.name + " is undefined");
                    return;
            }
        }
        if (target.kind == ExprKind::Member) {
            if (target.left->kind == ExprKind::Parent) {
                Error(target.left->at, "Parent only calls the parent script's functions: Parent.Function()");
                return;
            }
            const auto o = ObjectOperand(*target.left);
            if (!o) return;
            if (o->ty.array) {
                Error(target.at, "an array's Length cannot be assigned");
                return;
            }
            if (o->ty.k != Ty::K::Object) {
                Error(target.at, Article(o->ty) + " has no property " + Quote(target.name));
                return;
            }
            const auto p = FindProperty(o->ty.cls, target.name);
            if (!p) {
                Error(target.at, target.name + " is not a property on script " + o->ty.cls + " or one of its parents");
                return;
            }
            return PropertyStore(s, *o, *p, target.at);
        }
        // An array element.
        const auto a = ArrayOperand(*target.left);
        // The array and the index are generated once and held to the end, so a compound assignment
        // does not run a call in either of them twice.
        const auto i = IntOperand(*target.right);
        if (!a || !i) return;
        const Ty element = a->ty.Element();
        std::optional<Val> current;
        if (s.op != "=") {
            // a[i] += 2 on Ints gives array_getelement ::temp0 a i, iadd ::temp0 ::temp0 2,
            // array_setelement a i ::temp0.
            current = Temp(element);
            Emit(Op::ArrayGetElement, {current->v, a->v, i->v});
        }
        const auto v = Stored(s, element, current);
        if (!v) return;
        const Val copy = Copied(*v);
        Emit(Op::ArraySetElement, {a->v, i->v, copy.v});
        Release(copy);
        // Released after the store, because both were still needed when the new value was ready.
        Release(*a);
        Release(*i);
    }

    // The value a store passes: a temporary as it is, anything else first
    // copied into one, as the editor's compiler does.
    Val Copied(const Val& v) {
        // The caller releases the result, and that covers both cases: a passed-through temporary
        // is freed once, and so is a fresh copy.
        if (v.temp) return v;
        const Val copy = Temp(v.ty);
        Emit(Op::Assign, {copy.v, v.v});
        return copy;
    }

    // Stores through PropSet. With o.P = 5 this gives assign ::temp0 5, then propset P o ::temp0.
    // The object is held throughout, since o.P += 1 reads from it and writes to it.
    void PropertyStore(const Stmt& s, const Val& object, const PropertyRef& p, Location at) {
        const PropertyDecl& d = *p.decl;
        if (d.kind == PropertyDecl::Kind::AutoReadOnly || (d.kind == PropertyDecl::Kind::Full && !d.setter)) {
            Error(at, "the property " + Quote(d.name) + " is read-only and cannot be assigned");
            return;
        }
        const auto ty = ResolveAt(d.type, at);
        if (!ty) return;
        std::optional<Val> current;
        if (s.op != "=") {
            // A compound assignment reads first, so it needs a getter as well as a setter; a plain
            // '=' does without one.
            if (d.kind == PropertyDecl::Kind::Full && !d.getter) {
                Error(at, "the property " + Quote(d.name) + " has no Get function and cannot be read");
                return;
            }
            current = Temp(*ty);
            Emit(Op::PropGet, {Value::Ident(d.name), object.v, current->v});
        }
        const auto v = Stored(s, *ty, current);
        if (!v) return;
        const Val copy = Copied(*v);
        Emit(Op::PropSet, {Value::Ident(d.name), object.v, copy.v});
        Release(copy);
        Release(object);
    }

    const ScriptDecl& s_;
    Library& library_;
    const std::vector<UserFlagDef>& flags_;
    CodeScript& out_;
    Diagnostics& diagnostics_;
    // The parent's declared name, empty when there is none or it could not be used; CheckHeader
    // sets it.
    std::string parentName_;
    bool cycle_ = false;
    // Not owned; they point to the library's entries, which have to stay in place.
    std::vector<const ScriptDecl*> imports_;
    // Lowered names of variables and properties with the place of their first definition, used for
    // reports of duplicates.
    std::map<std::string, Location> members_;
    // Variables the script declares, by lowered name. The hidden variables of auto properties are
    // not entered; they are reached through the property.
    std::map<std::string, LocalVar> variables_;
    // Lowered names of scripts whose unreadable declarations were already reported.
    std::set<std::string> brokenReported_;
    // When set, a type with no known script is accepted as an object type of that name, and a
    // missing parent is not reported.
    bool typesAsWritten_;
    // Null outside Compile. It points to a local of that call, so nothing may keep it.
    Context* ctx_ = nullptr;
    // The number of the next new temporary; not reset between functions.
    int tempCounter_ = 0;
};

}  // namespace

// Fills out from the parsed script and returns true if this run added no diagnostics. On false,
// out may be partly filled, and its code may have gaps or unpatched parts where errors were met,
// so it should not be written.
bool GenerateCode(const ScriptDecl& script, const std::string& fileStem, Library& library,
                  const std::vector<UserFlagDef>& userFlags, CodeScript& out, Diagnostics& diagnostics,
                  bool typesAsWritten) {
    // The list may already hold entries from earlier steps, so success is judged by growth and not
    // by emptiness.
    const std::size_t before = diagnostics.size();
    Generator(script, library, userFlags, out, diagnostics, typesAsWritten).Run(fileStem);
    return diagnostics.size() == before;
}

}  // namespace pex
