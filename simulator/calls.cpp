// Starts the plugin, prepares calls from their text and makes them through
// slot 22, noting the result, the fields that changed and any count the call
// did not give back.

#include "simulator/calls.h"

#include <cstdint>
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "simulator/cells.h"
#include "testhost/plugin.h"
#include "testhost/sim.h"
#include "text/text.h"

namespace simulator {

namespace {
using text::Lower;

// The plugin's log echoes every line to standard output; while it starts,
// the echo goes to the null device.
class QuietStdout {
public:
    // Redirects file descriptor 1 itself and keeps a duplicate for the way back. The flush comes
    // first, or text printed earlier and still buffered would vanish into the null device.
    QuietStdout() {
        std::fflush(stdout);
#if defined(_WIN32)
        saved_ = _dup(1);
        const int null = _open("NUL", _O_WRONLY);
        // When the null device cannot be opened, descriptor 1 is left alone and the echo stays
        // visible.
        if (null >= 0) {
            _dup2(null, 1);
            _close(null);
        }
#else
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        // As on Windows, a failed open leaves the output where it was.
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
#endif
    }
    // The flush runs while descriptor 1 still points at the null device, so echo lines left in the
    // buffer are dropped rather than printed after the restore.
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ < 0) return;
#if defined(_WIN32)
        _dup2(saved_, 1);
        _close(saved_);
#else
        dup2(saved_, 1);
        close(saved_);
#endif
    }
    // A copy would restore and close the same saved descriptor a second time.
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

std::string Plural(std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// An expected value of a result type or a field's kind: Int, Float, a class
// (a form's name or "None"), or yes/no for a flag.
// A field's word may be written as its unsigned bit pattern (0xFFFFFFFF);
// a result is an Int.
Value ExpectedValue(const World& world, Value::Kind kind, const std::string& type, const Toml& v, const std::string& what,
                    const std::string& file) {
    const std::size_t line = LineOf(v);
    if (kind == Value::Kind::kInt) {
        // PrepareCall passes the type "Int" for a result and "field" for a field, and only the
        // latter may use the upper half of the unsigned range.
        const bool field = type != "Int";
        if (!v.is_integer() || v.as_integer() < INT32_MIN || v.as_integer() > (field ? UINT32_MAX : INT32_MAX))
            throw InputError(file, line, what + (field ? " must be a whole number from -2147483648 to 4294967295"
                                                       : " must be an Int (a whole number from -2147483648 to 2147483647)"));
        const std::int64_t n = v.as_integer();
        // Values above INT32_MAX are folded to the signed number with the same 32 bits, so
        // 4294967295 becomes -1.
        return Value::Int(n > INT32_MAX ? static_cast<std::int32_t>(static_cast<std::uint32_t>(n)) : n);
    }
    if (kind == Value::Kind::kFloat) {
        std::uint32_t bits = 0;
        std::string why;
        if (!TomlFloat(v, &bits, &why)) throw InputError(file, line, what + " must be a Float: it " + why);
        return Value::FloatBits(bits);
    }
    if (kind == Value::Kind::kFlag) {
        if (!v.is_boolean()) throw InputError(file, line, what + " must be true or false");
        return Value::Flag(v.as_boolean());
    }
    if (!v.is_string()) throw InputError(file, line, what + " must name a " + type + " (or be \"None\")");
    const std::string name = v.as_string().str;
    // Tested before the lookup, so None means a null form and is never searched for as a name.
    if (name == "None") return Value::Form(nullptr);
    const void* form = world.Find(name);
    if (!form) throw InputError(file, line, what + " names no form: '" + name + "'");
    return Value::Form(form);
}

// Every type other than Int and Float counts as a form here, String too, which is why PrepareCall
// deals with String results before it asks.
Value::Kind KindOfType(const std::string& type) {
    if (type == "Int") return Value::Kind::kInt;
    if (type == "Float") return Value::Kind::kFloat;
    return Value::Kind::kForm;
}

// The common part of scenario calls and command-line calls: finds the function, checks the
// argument count and converts each text. A mistake leaves as an InputError, so a caller never
// receives a half-prepared call.
PreparedCall Prepare(const StartedPlugin& plugin, const World& world, const std::string& name,
                     const std::vector<std::string>& texts, Quoting quoting, const std::string& file, std::size_t line) {
    PreparedCall call;
    call.line = line;
    // This points into the plugin's function list, so the StartedPlugin must outlive the call and
    // its list must not change meanwhile.
    call.function = FindFunction(plugin, name);
    if (!call.function)
        throw InputError(file, line, "the plugin has no function named '" + name + "' (velko-host list shows them)");
    const testhost::RegisteredFunction& f = *call.function;
    const std::string signature = testhost::ScriptSignature(f);
    // Equal counts are also what keeps f.params[i] in range in the loop below.
    if (texts.size() != f.params.size())
        throw InputError(file, line, signature + " takes " + Plural(f.params.size(), "argument") + ", not " +
                                         std::to_string(texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        Argument a;
        std::string why;
        if (!Convert(texts[i], f.params[i], quoting, world, &a, &why))
            throw InputError(file, line, "argument " + std::to_string(i + 1) + " of " + f.name + ": " + why);
        call.arguments.push_back(std::move(a));
    }
    return call;
}

// What a call left out of balance, in words; empty when all came back.
std::vector<std::string> BalanceFaults(const testhost::Host& host, const World& world, const testhost::Balance& before,
                                       testhost::Balance after) {
    // The "after" balance is taken by value because the first loop removes from it what new script
    // objects account for; what remains can then be compared directly with "before".
    std::vector<std::string> out;
    for (auto it = after.identityWords.begin(); it != after.identityWords.end();) {
        const ScriptObjectIdentity* identity = it->first;
        // Objects that existed before the call are left for the lock word comparison further down.
        if (before.identityWords.count(identity)) {
            ++it;
            continue;
        }
        const void* form = world.FormOfIdentity(identity);
        // A new script object is expected when it belongs to a known form and has a lock word of
        // 1. Anything else is reported.
        if (!form || it->second != 1) {
            out.push_back("a new script object" + (form ? " of " + world.NameOf(form) : std::string()) +
                          " is left with lock word " + std::to_string(it->second) + " (its binding's count is 1)");
        }
        // Kept as the game keeps it: bound, holding its class info and a heap block.
        after.liveBlocks -= 1;
        // Its share is taken off even when it was just reported, so one stray object does not
        // appear again as a heap block, class count or binding difference.
        if (identity->classInfo) after.classRefs[host.FormTypeOfClassInfo(identity->classInfo)] -= 1;
        for (auto b = after.bindings.begin(); b != after.bindings.end();)
            b = b->second == identity ? after.bindings.erase(b) : std::next(b);
        // erase gives the next entry, which is why the loop header does not advance the iterator.
        it = after.identityWords.erase(it);
    }
    if (after.liveBlocks != before.liveBlocks)
        out.push_back("heap blocks " + std::to_string(before.liveBlocks) + " -> " + std::to_string(after.liveBlocks));
    if (after.liveArrays != before.liveArrays)
        out.push_back("script arrays " + std::to_string(before.liveArrays) + " -> " + std::to_string(after.liveArrays));
    // A class that no longer appears in "after" reads as count 0 through operator[], so losing the
    // last reference is reported too.
    for (const auto& [type, count] : before.classRefs)
        if (after.classRefs[type] != count)
            out.push_back(std::string("class ") + (host.ClassName(type) ? host.ClassName(type) : "?") + " count " +
                          std::to_string(count) + " -> " + std::to_string(after.classRefs[type]));
    for (const auto& [identity, word] : before.identityWords) {
        const auto a = after.identityWords.find(identity);
        // An object known before must still exist with the same lock word; one that is missing is
        // shown as "gone".
        if (a == after.identityWords.end() || a->second != word)
            out.push_back("script object of " + world.NameOf(world.FormOfIdentity(identity)) + ": lock word " +
                          std::to_string(word) + " -> " +
                          (a == after.identityWords.end() ? std::string("gone") : std::to_string(a->second)));
    }
    // The last three are compared as a whole and reported without details.
    if (after.handleRefs != before.handleRefs) out.push_back("handle references differ");
    if (after.arrayRefs != before.arrayRefs) out.push_back("script array references differ");
    if (after.bindings != before.bindings) out.push_back("bindings of script objects differ");
    return out;
}

}  // namespace

// Checks on Windows that the plugin can be loaded and has both entry points, so that a failure can
// be explained in words. *message is set only when the answer is false.
bool ProbePlugin(std::string* message) {
#if defined(_WIN32)
    const char* dll = "VelkoToolsPluginScript.dll";
    HMODULE module = LoadLibraryA(dll);
    // The error code is read at once, before the next system call can replace it.
    const DWORD error = module ? 0 : GetLastError();
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder = self;
    // Keeps the path up to and including its last separator. With no separator npos + 1 wraps to 0
    // and the folder is empty.
    folder = folder.substr(0, folder.find_last_of("\\/") + 1);
    if (!module) {
        *message = std::string("cannot load ") + dll + " (Windows error " + std::to_string(error) +
                   (error == ERROR_MOD_NOT_FOUND ? ": not found" : error == ERROR_BAD_EXE_FORMAT ? ": not a 32-bit DLL" : "") +
                   "); looked for it beside the program in " + folder +
                   ", then in the system folders, the current folder and PATH";
        return false;
    }
    // Kept loaded: the simulated host's own load finds it here.
    if (!GetProcAddress(module, "SKSEPlugin_Query") || !GetProcAddress(module, "SKSEPlugin_Load")) {
        char path[MAX_PATH] = {};
        // Asks for the path of the module actually loaded, which may come from another folder of
        // the search than the program's own.
        GetModuleFileNameA(module, path, MAX_PATH);
        *message = std::string(path) + " does not export SKSEPlugin_Query and SKSEPlugin_Load";
        return false;
    }
    return true;
#else
    (void)message;
    // Outside Windows nothing is probed, and the message stays as it was.
    return true;
#endif
}

// Runs query, load and register in that order, each only if the one before succeeded. The three
// flags tell the caller how far the start got.
StartedPlugin StartPlugin(testhost::Host& host, testhost::Loader& loader) {
    StartedPlugin p;
    loader.hostVersion = testhost::kSupportedHostVersion;
    {
        // The inner block bounds the silence: standard output is back before the functions are
        // described.
        QuietStdout quiet;
        PluginIdentity identity{};
        p.queried = loader.Query(&identity);
        // A null name would be invalid for std::string, so the default name is kept then.
        if (identity.name) p.name = identity.name;
        p.version = identity.pluginVersion;
        if (p.queried) p.loaded = loader.Load();
        if (p.loaded) p.registered = loader.Register(host.Registry());
    }
    p.objects = host.AddedFunctions();
    // Null entries stay in p.objects but are skipped in p.functions, so the same index can mean
    // different functions in the two lists.
    for (IFunction* f : p.objects)
        if (f) p.functions.push_back(testhost::Describe(f));
    return p;
}

// Ignores case and gives the first match, or null. The pointer leads into p.functions and lasts
// only as long as that list is unchanged.
const testhost::RegisteredFunction* FindFunction(const StartedPlugin& p, const std::string& name) {
    for (const testhost::RegisteredFunction& f : p.functions)
        if (Lower(f.name) == Lower(name)) return &f;
    return nullptr;
}

// Takes a written call apart, prepares it, and checks its expectations before anything runs, so a
// mistake in a scenario is reported with its line rather than found after the call.
PreparedCall PrepareCall(const StartedPlugin& plugin, const World& world, const CallSpec& written, const std::string& file) {
    const std::string& text = written.text;
    const std::size_t open = text.find('(');
    // The last closing parenthesis is taken so that a String argument may contain one, as in
    // F("a)"). Only blanks may follow it.
    const std::size_t close = text.rfind(')');
    std::vector<std::string> texts;
    if (open == std::string::npos || close == std::string::npos || close < open ||
        text.find_first_not_of(" \t", close + 1) != std::string::npos ||
        !SplitArguments(std::string_view(text).substr(open + 1, close - open - 1), &texts))
        throw InputError(file, written.line, "a call is written Function(argument, ...), not '" + text + "'");
    std::string name = text.substr(0, open);
    name.erase(0, name.find_first_not_of(" \t"));
    // For a name of blanks alone the search finds nothing, npos + 1 is 0, and the name stays empty
    // for Prepare to refuse.
    name.erase(name.find_last_not_of(" \t") + 1);
    PreparedCall call = Prepare(plugin, world, name, texts, Quoting::kQuoted, file, written.line);
    call.text = text;
    if (written.expect) {
        if (call.function->result == "none")
            throw InputError(file, LineOf(*written.expect), call.function->name + " has no result to expect");
        const std::string& type = call.function->result;
        if (type == "String") {
            if (!written.expect->is_string())
                throw InputError(file, LineOf(*written.expect), "expect must be a String (a text in quotes)");
            // An empty Value still marks the expectation as present, which is what makes MakeCall
            // compare at all.
            call.expect = Value{};  // the text is in expectText
            call.expectText = written.expect->as_string().str;
        } else {
            call.expect = ExpectedValue(world, KindOfType(type), type, *written.expect, "expect", file);
        }
    }
    // The present readings supply only the kind of each field, not the expected value. The index
    // kept from here is used again on MakeCall's later reading, so World::Read must keep its
    // order.
    const std::vector<Reading> fields = world.Read();
    for (const FieldExpectSpec& e : written.expectFields) {
        const std::size_t line = LineOf(e.value);
        const std::optional<std::size_t> index = world.FieldIndex(e.field);
        if (!index)
            throw InputError(file, line, "expect_fields: no field '" + e.field +
                                             "' (written Form.field; velko-host fields KIND lists a kind's fields)");
        const Value now = fields[*index].value;
        // This word goes into the error text, and being other than "Int" it also admits unsigned
        // bit patterns for number fields.
        const std::string type = now.kind == Value::Kind::kForm ? "form" : "field";
        call.expectFields.push_back(
            {line, e.field, *index, ExpectedValue(world, now.kind, type, e.value, "expect_fields " + e.field, file)});
    }
    return call;
}

PreparedCall PrepareCommandLine(const StartedPlugin& plugin, const World& world, const std::vector<std::string>& words) {
    const std::vector<std::string> texts(words.begin() + 1, words.end());
    PreparedCall call = Prepare(plugin, world, words[0], texts, Quoting::kRaw, "command line", 0);
    call.text = words[0];
    for (const std::string& t : texts) call.text += " " + t;
    return call;
}

// The order matters throughout: balance, cells, fields, dispatch, reading the result, releasing
// it, balance again. The outcome keeps pointers to the call and its field expectations, so the
// call must outlive it.
CallOutcome MakeCall(testhost::Host& host, const World& world, const PreparedCall& call) {
    CallOutcome out;
    out.call = &call;
    const testhost::RegisteredFunction& f = *call.function;
    // The script objects of the arguments exist before the call, as they do
    // for a script that holds the forms.
    for (const Argument& a : call.arguments) {
        // Done ahead of the first balance, so that objects created for the arguments do not count
        // as left behind by the call.
        if (a.form) host.IdentityFor(a.form);
        for (const void* form : a.forms)
            if (form) host.IdentityFor(form);
    }
    // Taken before the argument cells are made, so whatever the cells hold must also have been
    // given back by the second balance.
    const testhost::Balance balance = host.TakeBalance();
    std::vector<ScriptValue> cells;
    for (const Argument& a : call.arguments) cells.push_back(MakeCell(host, a));
    const std::vector<Reading> before = world.Read();
    IFunction* object = host.Function(f.name);
    testhost::Host::DispatchResult r = host.Dispatch(object, std::move(cells));
    out.answered = r.answered;
    ScriptValue cell = r.result;
    out.hasResult = f.result != "none";
    out.resultType = f.result;
    switch (cell.type) {
        case script_type::kInt: out.result = Value::Int(static_cast<std::int32_t>(cell.payload)); break;
        case script_type::kFloat: out.result = Value::FloatBits(static_cast<std::uint32_t>(cell.payload)); break;
        case script_type::kString: {
            const char* text = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(cell.payload));
            out.result.kind = Value::Kind::kForm;  // no form: the text is the result
            // The text is copied here because the cell that holds it is released below; a null
            // payload counts as an empty text.
            out.resultText = text ? text : "";
            break;
        }
        // A None result gets the form kind, the same kind ExpectedValue gives an expected "None".
        case script_type::kNone: out.result.kind = Value::Kind::kForm; break;
        default:
            out.result.kind = Value::Kind::kForm;
            // Other type words are taken as a class, with the script object in the payload; it is
            // traced back to its form so that it can be named and compared.
            out.result.form =
                world.FormOfIdentity(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(cell.payload)));
            break;
    }
    // The result cell is released before the balance is taken again; otherwise the reference it
    // holds would be reported as a fault of the call.
    host.ReleaseCell(&cell);
    for (const std::string& fault : BalanceFaults(host, world, balance, host.TakeBalance()))
        out.faults.push_back(call.function->name + (call.line ? " on line " + std::to_string(call.line) : std::string()) +
                             " left counts out of balance: " + fault);
    if (call.expect)
        out.resultMet = f.result == "String" ? cell.type == script_type::kString && out.resultText == call.expectText
                                             : out.result == *call.expect;
    const std::vector<Reading> after = world.Read();
    for (const PreparedCall::FieldExpect& e : call.expectFields)
        if (!(after[e.index].value == e.value)) out.fieldMisses.push_back({&e, after[e.index].value});
    // Balance faults do not enter here; they are reported on their own in out.faults.
    out.expectMet = out.resultMet && out.fieldMisses.empty();
    // Readings are paired by position, so a change is noted only where both lists have an entry.
    for (std::size_t i = 0; i < after.size() && i < before.size(); ++i)
        if (!(before[i].value == after[i].value))
            out.changes.push_back({after[i].form, after[i].field, before[i].value, after[i].value});
    return out;
}

// Picks out by name, ignoring case, the one function whose Int result is shown as a form id.
bool GivesFormId(const testhost::RegisteredFunction& function) { return text::SameIgnoringCase(function.name, "GetSpellSound"); }

// String comes first because for it o.result carries no value and the text is kept apart.
std::string ResultText(const World& world, const CallOutcome& o) {
    if (o.resultType == "String") return o.resultText;
    // The result was stored as a signed number, so a high id such as 0xFF000800 arrives as
    // -16775168; the cast restores its bits.
    if (GivesFormId(*o.call->function)) return world.FormIdShown(static_cast<std::uint32_t>(o.result.integer));
    return world.Shown(o.result);
}

}  // namespace simulator
