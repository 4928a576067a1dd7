// The Papyrus declarations shipped for mod authors, and the compiled script
// the game loads, must declare exactly the functions the DLL registers: same
// order, names, parameter types and result types, all global native, in the
// hidden script VelkoToolsPluginScript.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pex_reader.h"
#include "testhost/expected_table.h"
#include "testhost/fixture.h"
#include "testhost/registered.h"

// VELKO_SCRIPT_SOURCE: the build's copy of the file, beside the test;
// VELKO_SCRIPT_ORIGIN: the file in the source tree, for the messages.
// VELKO_SCRIPT_PEX: the build's compiled script, copied beside the test.
#if !defined(VELKO_SCRIPT_SOURCE) || !defined(VELKO_SCRIPT_ORIGIN) || !defined(VELKO_SCRIPT_PEX)
#error "the build names the script declarations file"
#endif

namespace {

// One function declaration as ParseDeclaration read it. Types and name keep the spelling of the
// source, since Disagreements compares them case by case; parameter names and default values are
// not kept, so authors may change them freely.
struct Declaration {
    // Counted from 1. For a declaration continued over several lines this is the last of them,
    // where CodeLines puts the joined text.
    int line = 0;
    // Stays "none" when no type stands before Function, which is how a registered function without
    // a result spells it, so the two signatures compare equal.
    std::string result = "none";
    std::string name;
    std::vector<std::string> params;
};

// What ParseScript gathers from one source text. Problems found while parsing do not stop it;
// Disagreements takes them over and adds its own.
struct ParsedScript {
    // Empty until a Scriptname line is met, which is also how ParseScript tells code that comes
    // too early.
    std::vector<std::string> header;  // the Scriptname line's words
    std::vector<Declaration> declarations;
    std::vector<std::string> problems;
};

// Compares without regard to case, for the keywords of the script language. Script, function and
// type names are compared exactly elsewhere, so this must not be used for them.
bool SameWord(const std::string& a, const char* b) {
    const std::string w(b);
    // Equal lengths let the loop index both strings with one counter.
    if (a.size() != w.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(w[i])))
            return false;
    return true;
}

// Strips blanks and tabs only. Carriage returns outside string literals are already gone, because
// CodeLines drops them.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    // The last position is found from the end and is at least first, so the length is at least 1.
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Splits on white space alone: "Spell[] a1" gives two words, while "Spell [] a1" gives three and
// is refused as a parameter.
std::vector<std::string> Words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Removes ; line comments, ;/ block /; comments and { documentation }
// (line breaks inside them are kept, so line numbers stay right) and joins
// lines continued with a backslash.
std::vector<std::string> CodeLines(const std::string& text) {
    std::string code;
    // Inside a string literal ; and { are plain text, so a default value holding them does not
    // start a comment.
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            code += c;
            // An escaped character is copied together with its backslash, so \" does not end the
            // string. An unescaped line break does end it, which keeps a missing quote from
            // swallowing the rest of the script.
            if (c == '\\' && i + 1 < text.size()) code += text[++i];
            else if (c == '"' || c == '\n') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            code += c;
        } else if (c == ';' && i + 1 < text.size() && text[i + 1] == '/') {
            // The search starts after the opening pair, so the slash in ";/;" does not count as
            // the start of the closing mark. This branch has to stand before the one for a plain ;
            // or block comments would be cut at the end of their first line.
            const std::size_t end = text.find("/;", i + 2);
            // An unclosed block comment runs to the end of the text.
            const std::size_t stop = end == std::string::npos ? text.size() : end + 2;
            for (std::size_t k = i; k < stop; ++k)
                if (text[k] == '\n') code += '\n';
            // The loop's own ++i then moves to the first character after the comment. The line
            // comment branch likewise stops just before the line break, so that the break is
            // copied as code.
            i = stop - 1;
        } else if (c == ';') {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        } else if (c == '{') {
            const std::size_t end = text.find('}', i + 1);
            const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
            for (std::size_t k = i; k < stop; ++k)
                if (text[k] == '\n') code += '\n';
            i = stop - 1;
        } else if (c != '\r') {
            // Dropping carriage returns matters for files with CRLF line ends: Trim would leave
            // one at the end of a line, and the backslash before it would no longer be seen as the
            // last character.
            code += c;
        }
    }
    std::vector<std::string> lines;
    std::istringstream in(code);
    // Text of continued lines waiting for the line that completes them.
    std::string pending;
    for (std::string line; std::getline(in, line);) {
        const std::string t = Trim(line);
        if (!t.empty() && t.back() == '\\') {
            pending += t.substr(0, t.size() - 1) + " ";
            lines.emplace_back();  // keeps the numbering
            continue;
        }
        lines.push_back(pending + line);
        pending.clear();
    }
    return lines;
}

// Adds one declaration to out, or a problem. When the head or a parameter cannot be read, nothing
// is added, so a registered function of that name is later reported as not declared too.
void ParseDeclaration(const std::string& line, int number, ParsedScript& out) {
    auto problem = [&](const std::string& what) {
        out.problems.push_back("line " + std::to_string(number) + ": " + what + ": " + Trim(line));
    };
    // Takes the first opening and the last closing parenthesis, so a pair inside a default value
    // stays within the parameter list.
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        problem("not a function declaration");
        return;
    }
    const std::vector<std::string> head = Words(line.substr(0, open));
    Declaration d;
    d.line = number;
    // The word count decides whether there is a result type: "Int Function GetSpellType" has three
    // words and gives result Int, "Function SetSpellType" has two and leaves the result at "none".
    if (head.size() == 3 && SameWord(head[1], "Function")) {
        d.result = head[0];
        d.name = head[2];
    } else if (head.size() == 2 && SameWord(head[0], "Function")) {
        d.name = head[1];
    } else {
        problem("expected '[Type] Function Name(...)'");
        return;
    }
    const std::string inside = line.substr(open + 1, close - open - 1);
    // Without this test "( )" would be read as one parameter with no words and be refused; an
    // empty or blank list means no parameters.
    if (!Trim(inside).empty()) {
        std::istringstream params(inside);
        // Splits at each comma, before the default value is cut off.
        for (std::string param; std::getline(params, param, ',');) {
            // "Type name" or "Type name = default"
            const std::vector<std::string> words = Words(param.substr(0, param.find('=')));
            if (words.size() != 2) {
                problem("parameter '" + Trim(param) + "' is not 'Type name'");
                return;
            }
            // Only the type is kept. "Int a1 = 5" is cut at the equals sign, split into Int and
            // a1, and stored as Int.
            d.params.push_back(words[0]);
        }
    }
    // Both words are required, in this order and with nothing after them. A wrong ending is
    // reported but the declaration is still recorded, so its signature and place are checked as
    // well.
    const std::vector<std::string> flags = Words(line.substr(close + 1));
    if (flags.size() != 2 || !SameWord(flags[0], "global") || !SameWord(flags[1], "native"))
        problem("expected 'global native' after the parameters");
    out.declarations.push_back(d);
}

// Runs CodeLines first, so every line seen here is free of comments and already joined. Any line
// that is neither blank nor a Scriptname line has to be a declaration; a property, for instance,
// ends up as a problem.
ParsedScript ParseScript(const std::string& text) {
    ParsedScript out;
    int number = 0;
    for (const std::string& line : CodeLines(text)) {
        // Counted before blank lines are skipped, because emptied comment and continuation lines
        // stand for lines of the source.
        ++number;
        if (Trim(line).empty()) continue;
        const std::vector<std::string> words = Words(line);
        if (SameWord(words[0], "Scriptname")) {
            if (!out.header.empty() || !out.declarations.empty())
                out.problems.push_back("line " + std::to_string(number) + ": Scriptname must come first, once");
            // A second Scriptname line is reported and then replaces the first, so the later one
            // is what Disagreements checks.
            out.header = words;
            continue;
        }
        if (out.header.empty())
            out.problems.push_back("line " + std::to_string(number) + ": code before the Scriptname line");
        // Parsed even when the header is missing, so one early line does not hide what is wrong
        // with it.
        ParseDeclaration(line, number, out);
    }
    return out;
}

// What is wrong with the script against the registered functions; empty when
// they agree.
std::vector<std::string> Disagreements(const std::string& text, const std::vector<testhost::RegisteredFunction>& registered) {
    ParsedScript script = ParseScript(text);
    // Starts from the parser's problems, so a text that cannot be parsed in full never counts as
    // agreeing.
    std::vector<std::string> problems = script.problems;
    const std::vector<std::string>& h = script.header;
    // The size test comes first because the other tests index the words; a missing header fails
    // here as well. The keywords may be in any case, the script's name may not.
    if (h.size() != 3 || !SameWord(h[0], "Scriptname") || h[1] != table::kScriptClass || !SameWord(h[2], "Hidden"))
        problems.push_back("the script must start with 'Scriptname VelkoToolsPluginScript Hidden'");

    // The pointers lead into registered, which must not change while the map is in use. Lookup is
    // by exact case, so HexString2INT is reported twice: as not registered, and HexString2Int as
    // not declared.
    std::map<std::string, const testhost::RegisteredFunction*> byName;
    for (const testhost::RegisteredFunction& f : registered) byName[f.name] = &f;
    std::set<std::string> declared;
    std::vector<std::string> declaredOrder;
    for (const Declaration& d : script.declarations) {
        const std::string at = "line " + std::to_string(d.line) + ": ";
        const std::string signature = testhost::ScriptSignature(d.result, d.name, d.params);
        // A repeated name is reported once and left out of the order, so it cannot shift the
        // comparison below.
        if (!declared.insert(d.name).second) {
            problems.push_back(at + d.name + " is declared twice");
            continue;
        }
        const auto it = byName.find(d.name);
        if (it == byName.end()) {
            problems.push_back(at + "'" + signature + "' is not registered by the DLL");
            continue;
        }
        // Added before the signatures are compared: a function with a wrong type still has its
        // place in the order.
        declaredOrder.push_back(d.name);
        const std::string expected = testhost::ScriptSignature(*it->second);
        if (signature != expected)
            problems.push_back(at + "declares '" + signature + "', the DLL registers '" + expected + "'");
    }
    // Both order lists hold just the functions that are declared and registered. As long as
    // registered names are distinct, the lists have equal length and the loop below may index them
    // together.
    std::vector<std::string> registeredOrder;
    for (const testhost::RegisteredFunction& f : registered) {
        if (declared.count(f.name)) registeredOrder.push_back(f.name);
        else problems.push_back("not declared: '" + testhost::ScriptSignature(f) + "', registered by the DLL");
    }
    for (std::size_t i = 0; i < registeredOrder.size(); ++i) {
        if (declaredOrder[i] != registeredOrder[i]) {
            problems.push_back("declaration order differs from registration order: " + declaredOrder[i] +
                               " stands where the DLL registers " + registeredOrder[i]);
            // One misplaced function shifts those after it, so the first difference is enough.
            // Declared A, C, B against registered A, B, C gives "C stands where the DLL registers
            // B" and stops.
            break;
        }
    }
    return problems;
}

// What is wrong with a compiled script against the registered functions:
// one object, the script class, hidden, extending nothing, with no
// variables or properties and only the default state, holding a global
// native function per registered one, in order, with a doc string.
std::vector<std::string> PexDisagreements(const pexread::File& file, const std::vector<testhost::RegisteredFunction>& registered) {
    // Problems are collected rather than stopping at the first; the early returns are for files
    // without the object or state that the next steps index.
    std::vector<std::string> problems;
    if (file.objects.size() != 1) {
        problems.push_back(std::to_string(file.objects.size()) + " objects, not 1");
        return problems;
    }
    const pexread::Object& o = file.objects[0];
    if (o.name != table::kScriptClass) problems.push_back("the object is named '" + o.name + "'");
    if (!o.parent.empty()) problems.push_back("the script extends '" + o.parent + "'");
    // User flags are named in the file's own table, so the object's value 1 means hidden only if
    // that table puts hidden at bit 0. A value of 3 would add the flag at bit 1 and is refused.
    bool hiddenIsBit0 = false;
    for (const pexread::UserFlag& u : file.userFlags) hiddenIsBit0 |= u.name == "hidden" && u.bit == 0;
    if (!hiddenIsBit0 || o.userFlags != 1) problems.push_back("the script is not flagged Hidden alone");
    if (o.variables != 0 || o.properties != 0) problems.push_back("the script has variables or properties");
    // The default state is the one with an empty name. With extra or named states the check goes
    // on with the first; with none there is nothing left to read.
    if (o.states.size() != 1 || !o.states[0].name.empty()) {
        problems.push_back("the script does not hold exactly the default state");
        if (o.states.empty()) return problems;
    }
    const std::vector<pexread::Function>& functions = o.states[0].functions;
    if (functions.size() != registered.size())
        problems.push_back(std::to_string(functions.size()) + " functions, the DLL registers " +
                           std::to_string(registered.size()));
    // Compares by position, not by name, so order is checked along with the signatures, and one
    // function missing in the middle makes the later ones differ too. The loop ends with the
    // shorter list; functions past it are caught by the count above.
    for (std::size_t i = 0; i < functions.size() && i < registered.size(); ++i) {
        const pexread::Function& f = functions[i];
        std::vector<std::string> types;
        for (const pexread::Parameter& p : f.params) types.push_back(p.type);
        // The compiled file writes None for no result where the registered functions have "none".
        const std::string result = f.returnType == "None" ? "none" : f.returnType;
        const std::string compiled = testhost::ScriptSignature(result, f.name, types);
        const std::string expected = testhost::ScriptSignature(registered[i]);
        const std::string at = "function " + std::to_string(i) + ": ";
        if (compiled != expected) problems.push_back(at + "compiled '" + compiled + "', the DLL registers '" + expected + "'");
        // Bit 0 is global and bit 1 native, so 0x03 asks for both and for no other flag.
        if (f.flags != 0x03) problems.push_back(at + f.name + " is not flagged global native");
        if (f.userFlags != 0) problems.push_back(at + f.name + " carries user flags");
        if (f.doc.empty()) problems.push_back(at + f.name + " has no doc string");
    }
    return problems;
}

std::string Lines(const std::vector<std::string>& problems) {
    std::string out;
    for (const std::string& p : problems) out += "  " + p + "\n";
    return out;
}

// Gives the tests the functions the plugin has added to the host, as the reference both script
// forms are held against.
class ScriptDeclarations : public testhost::PluginTest {
protected:
    // Built anew from the host on each call, in the order the functions were added, which the
    // order checks rely on.
    std::vector<testhost::RegisteredFunction> Registered() {
        std::vector<testhost::RegisteredFunction> out;
        for (IFunction* f : host.AddedFunctions()) out.push_back(testhost::Describe(f));
        return out;
    }
    // A script declaring the registered functions, one per line.
    std::string CanonicalScript() {
        // The cases of AnyDriftIsReported search this text literally, so its spacing and the
        // parameter names a0, a1 and so on are part of what they depend on.
        std::string text = "Scriptname VelkoToolsPluginScript Hidden\n";
        for (const testhost::RegisteredFunction& f : Registered()) {
            std::string params;
            for (std::size_t i = 0; i < f.params.size(); ++i)
                params += (i ? ", " : "") + f.params[i] + " a" + std::to_string(i);
            // The word none is left out, as ParseDeclaration reads a missing type back as "none".
            text += (f.result == "none" ? "" : f.result + " ") + "Function " + f.name + "(" + params +
                    ") global native\n";
        }
        return text;
    }
};

TEST_F(ScriptDeclarations, TheShippedScriptDeclaresExactlyTheRegisteredFunctions) {
    std::ifstream in(VELKO_SCRIPT_SOURCE, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << VELKO_SCRIPT_SOURCE << ", the build's copy of " << VELKO_SCRIPT_ORIGIN;
    std::ostringstream text;
    text << in.rdbuf();
    const std::vector<testhost::RegisteredFunction> registered = Registered();
    // Checks the reference itself first, so that a registration that ended short is reported as
    // such and not as faults of the script.
    ASSERT_EQ(registered.size(), table::ExpectedTable().size());
    const std::vector<std::string> problems = Disagreements(text.str(), registered);
    EXPECT_TRUE(problems.empty()) << VELKO_SCRIPT_ORIGIN << " disagrees with the DLL:\n" << Lines(problems);
}

TEST_F(ScriptDeclarations, TheCompiledScriptDeclaresExactlyTheRegisteredFunctions) {
    std::ifstream in(VELKO_SCRIPT_PEX, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << VELKO_SCRIPT_PEX << ", the build's compiled script";
    // The stream buffer iterators copy every byte; formatted reading would skip those that look
    // like white space.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const pexread::ReadResult r = pexread::ReadPex(bytes);
    // Stops here on a malformed file, so the parts read from it are compared only after a complete
    // read.
    ASSERT_TRUE(r.ok) << VELKO_SCRIPT_PEX << " is malformed: " << r.error;
    EXPECT_EQ(r.file.sourceName, "VelkoToolsPluginScript.psc");
    const std::vector<std::string> problems = PexDisagreements(r.file, Registered());
    EXPECT_TRUE(problems.empty()) << VELKO_SCRIPT_PEX << " disagrees with the DLL:\n" << Lines(problems);
}

// The compiled script's check reports each kind of drift.
TEST_F(ScriptDeclarations, AnyDriftOfTheCompiledScriptIsReported) {
    const std::vector<testhost::RegisteredFunction> registered = Registered();
    // Built from the registered functions rather than read from the compiled script, so the cases
    // below do not depend on that file being right.
    pexread::File good;
    good.userFlags = {{"hidden", 0}, {"conditional", 1}};
    pexread::Object object;
    object.name = table::kScriptClass;
    object.userFlags = 1;
    pexread::State state;
    for (const testhost::RegisteredFunction& f : registered) {
        pexread::Function fn;
        fn.name = f.name;
        fn.returnType = f.result == "none" ? "None" : f.result;
        fn.doc = "documented";
        fn.flags = 0x03;
        for (std::size_t i = 0; i < f.params.size(); ++i) fn.params.push_back({"a" + std::to_string(i), f.params[i]});
        state.functions.push_back(fn);
    }
    object.states.push_back(state);
    good.objects.push_back(object);
    // Every case expects problems, so a starting file that already had one would make them all
    // pass without testing anything.
    ASSERT_TRUE(PexDisagreements(good, registered).empty()) << Lines(PexDisagreements(good, registered));

    struct Case {
        const char* name;
        void (*change)(pexread::File&);
    };
    auto functions = [](pexread::File& f) -> std::vector<pexread::Function>& { return f.objects[0].states[0].functions; };
    // The cases are plain function pointers, so their lambdas may not capture. A static variable
    // can be used without a capture; the local one above could not be called from them.
    static decltype(functions) fns = functions;
    // The changes rely on the table's shape: at least four functions, and a last one with two or
    // more parameters whose result is not Float and whose second parameter is not Spell. The added
    // and the missing last function are caught by the count alone.
    const Case cases[] = {
        {"script name", [](pexread::File& f) { f.objects[0].name = "VelkoTools"; }},
        {"not hidden", [](pexread::File& f) { f.objects[0].userFlags = 0; }},
        {"conditional too", [](pexread::File& f) { f.objects[0].userFlags = 3; }},
        {"a parent", [](pexread::File& f) { f.objects[0].parent = "Form"; }},
        {"a variable", [](pexread::File& f) { f.objects[0].variables = 1; }},
        {"a property", [](pexread::File& f) { f.objects[0].properties = 1; }},
        {"an extra state", [](pexread::File& f) { f.objects[0].states.push_back({"Busy", {}}); }},
        {"a named state", [](pexread::File& f) { f.objects[0].states[0].name = "Busy"; }},
        {"a function missing", [](pexread::File& f) { fns(f).pop_back(); }},
        {"a function added", [](pexread::File& f) { fns(f).push_back(fns(f).back()); }},
        {"a name", [](pexread::File& f) { fns(f)[0].name += "s"; }},
        {"a result type", [](pexread::File& f) { fns(f).back().returnType = "Float"; }},
        {"a parameter type", [](pexread::File& f) { fns(f).back().params[1].type = "Spell"; }},
        {"a parameter dropped", [](pexread::File& f) { fns(f).back().params.pop_back(); }},
        {"not global", [](pexread::File& f) { fns(f)[3].flags = 0x02; }},
        {"no doc string", [](pexread::File& f) { fns(f)[3].doc.clear(); }},
        {"two functions swapped", [](pexread::File& f) { std::swap(fns(f)[1], fns(f)[2]); }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that a single change has to be enough to be noticed.
        pexread::File changed = good;
        c.change(changed);
        EXPECT_FALSE(PexDisagreements(changed, registered).empty()) << c.name;
    }
}

// The agreement check itself: comments and layout are free, drift is not.
TEST_F(ScriptDeclarations, AnyDriftIsReported) {
    const std::vector<testhost::RegisteredFunction> registered = Registered();
    const std::string canonical = CanonicalScript();
    // The unchanged text has to agree, or the cases expecting a problem would prove nothing.
    ASSERT_TRUE(Disagreements(canonical, registered).empty()) << Lines(Disagreements(canonical, registered));

    // Changes the first occurrence only. A pattern that is not found fails the test, since the
    // text would come back unchanged; EXPECT is used because ASSERT cannot return from a lambda
    // that has a result.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = canonical;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        bool agrees;
    };
    // The patterns name real functions in the form CanonicalScript writes, so renaming or retyping
    // one of these means changing its case too. The swapped pair also has to be registered one
    // directly after the other.
    const Case cases[] = {
        {"comments, documentation and continued lines",
         replaced("Int Function GetSpellType(Spell a0) global native",
                  "; the spell's type code\nInt Function GetSpellType(Spell akSpell) \\\n global native "
                  "{ Answers\n the type; 0 for None. } ;/ more\n words /;"),
         true},
        {"keywords in another case", replaced("Scriptname VelkoToolsPluginScript Hidden", "ScriptName VelkoToolsPluginScript hidden"), true},
        {"parameter type", replaced("GetSpellType(Spell a0)", "GetSpellType(Form a0)"), false},
        {"array parameter", replaced("Spell[] a1", "Spell a1"), false},
        {"result type", replaced("Float Function GetSpellChargeTime", "Int Function GetSpellChargeTime"), false},
        {"result added", replaced("Function SetSpellType(", "Int Function SetSpellType("), false},
        {"result dropped", replaced("Int Function GetSpellType(", "Function GetSpellType("), false},
        {"parameter dropped", replaced("StringDecimals(String a0, Int a1)", "StringDecimals(String a0)"), false},
        {"name", replaced("Function GetLightRadius(", "Function GetLightRadious("), false},
        {"name's case", replaced("Function HexString2Int(", "Function HexString2INT("), false},
        {"declaration missing", replaced("Int Function GetArmorEnchCount() global native\n", ""), false},
        {"declaration added", canonical + "Int Function GetSpellRange(Spell a0) global native\n", false},
        {"two declarations swapped",
         replaced("Int Function GetWeaponEnchCount() global native\nInt Function GetArmorEnchCount() global native",
                  "Int Function GetArmorEnchCount() global native\nInt Function GetWeaponEnchCount() global native"),
         false},
        {"not global", replaced("GetSpellUnk1C(Spell a0) global native", "GetSpellUnk1C(Spell a0) native"), false},
        {"not hidden", replaced("VelkoToolsPluginScript Hidden", "VelkoToolsPluginScript"), false},
        {"another script name", replaced("Scriptname VelkoToolsPluginScript", "Scriptname VelkoTools"), false},
        {"a stray statement", canonical + "Int Property Count Auto\n", false},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> problems = Disagreements(c.text, registered);
        // Works in both directions: harmless changes must give no problem at all, the others at
        // least one. Which problem is reported is not checked, only printed.
        EXPECT_EQ(problems.empty(), c.agrees) << c.name << "\n" << Lines(problems);
    }
}

}  // namespace
