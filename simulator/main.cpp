// velko-host: the script extender's loader and the game, simulated around the
// real VelkoToolsPluginScript.dll (on Linux, around the plugin's code linked
// in). It starts the plugin as the game does (query, load, registration),
// then either shows what a mod author gets (the start-up log, the registered
// functions in script syntax, a few calls on sample forms) or makes one call
// of a function without form parameters given on the command line.

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "host/form.h"
#include "host/light.h"
#include "host/persistent_forms.h"
#include "host/spell.h"
#include "host/weather.h"
#include "testhost/plugin.h"
#include "testhost/registered.h"
#include "testhost/sim.h"

namespace {

constexpr int kHostFault = 1;
constexpr int kUsageError = 2;
constexpr std::uint32_t kHostVersion = 0x09200000;
constexpr char kProgram[] = "velko-host";

// ------------------------------------------------------------ text helpers

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Hex8(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(v));
    return text;
}

// The shortest text that reads back as the same float, with ".0" on whole numbers.
std::string FloatText(float f) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, f);
    std::string s(text, r.ptr);
    if (s.find_first_of(".einf") == std::string::npos) s += ".0";
    return s;
}

std::string Fixed(float f, int decimals = 2) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(f));
    return text;
}

// A whole decimal number in the range of a script Int; the bits as the
// script machine carries them.
bool ParseInt(const std::string& text, std::uint32_t* out) {
    const char* first = text.c_str();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    std::int64_t v = 0;
    const auto r = std::from_chars(first, last, v);
    if (first == last || r.ec != std::errc{} || r.ptr != last) return false;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    return true;
}

bool ParseFloat(const std::string& text, float* out) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE) return false;
    *out = v;
    return true;
}

// Columns padded to their widest cell, two spaces apart; align[i] 'r' puts
// column i flush right. The last column is not padded.
void PrintTable(const std::vector<std::vector<std::string>>& rows, const std::string& align = "",
                const char* indent = "  ") {
    std::vector<std::size_t> widths;
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (widths.size() <= i) widths.push_back(0);
            widths[i] = std::max(widths[i], row[i].size());
        }
    for (const auto& row : rows) {
        std::string line = indent;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string pad(widths[i] - row[i].size(), ' ');
            const bool right = i < align.size() && align[i] == 'r';
            line += right ? pad + row[i] : row[i] + (i + 1 < row.size() ? pad : "");
            if (i + 1 < row.size()) line += "  ";
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::printf("%s\n", line.c_str());
    }
}

void Heading(const std::string& text) { std::printf("\n%s\n", text.c_str()); }

// ------------------------------------------------------------ the plugin

// The plugin's log echoes every line to standard output. While the plugin
// starts, the echo goes to the null device; the simulator shows the log file.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
#if defined(_WIN32)
        saved_ = _dup(1);
        const int null = _open("NUL", _O_WRONLY);
        if (null >= 0) {
            _dup2(null, 1);
            _close(null);
        }
#else
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
#endif
    }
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
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

struct StartedPlugin {
    bool queried = false;
    bool loaded = false;
    bool registered = false;
    std::vector<IFunction*> objects;                // in registration order
    std::vector<sim::RegisteredFunction> functions;  // what each object answers
    std::vector<sim::Call> flagCalls;                // ApplyFunctionFlags, in order
};

// Query, load and the registration callback, as the loader and the game's
// script machine run them.
StartedPlugin Start(sim::Host& host, sim::Loader& loader) {
    StartedPlugin p;
    loader.hostVersion = kHostVersion;
    {
        QuietStdout quiet;
        PluginIdentity identity{};
        p.queried = loader.Query(&identity);
        if (p.queried) p.loaded = loader.Load();
        if (p.loaded) p.registered = loader.Register(host.Registry());
    }
    p.objects = host.AddedFunctions();
    for (IFunction* f : p.objects)
        if (f) p.functions.push_back(sim::Describe(f));
    p.flagCalls = host.CallsTo("ScriptRegistry::ApplyFunctionFlags");
    return p;
}

const sim::RegisteredFunction* FindFunction(const StartedPlugin& p, const std::string& name) {
    for (const sim::RegisteredFunction& f : p.functions)
        if (Lower(f.name) == Lower(name)) return &f;
    return nullptr;
}

bool TakesOnlyValues(const sim::RegisteredFunction& f) {
    for (const std::string& t : f.params)
        if (t != "Int" && t != "Float" && t != "String") return false;
    return true;
}

// A call as the script machine makes it; the result cell is handed back
// already released (its type and payload stay readable).
ScriptValue Call(sim::Host& host, const char* name, std::vector<ScriptValue> args) {
    IFunction* f = host.Function(name);
    if (!f) {
        std::fprintf(stderr, "%s: the plugin did not register %s\n", kProgram, name);
        std::exit(kHostFault);
    }
    sim::Host::DispatchResult r = host.Dispatch(f, std::move(args));
    ScriptValue out = r.result;
    ScriptValue copy = out;
    host.ReleaseCell(&copy);
    return out;
}

// A result as a script would print it.
std::string ResultText(const ScriptValue& v) {
    switch (v.type) {
        case script_type::kNone: return "None";
        case script_type::kInt: return std::to_string(static_cast<std::int32_t>(v.payload));
        case script_type::kFloat: return FloatText(std::bit_cast<float>(v.payload));
        case script_type::kString: {
            const char* text = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(v.payload));
            return text ? text : "";
        }
        default: return "<" + sim::ScriptTypeName(v.type) + ">";
    }
}

// Ends the run: the host takes back the function objects, and anything the
// plugin did wrong on the way makes the run fail.
int Finish(sim::Host& host, int code) {
    host.DestroyAddedFunctions();
    const std::vector<std::string> faults = host.Violations();
    if (faults.empty()) return code;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: the simulated game saw %zu fault(s) of the plugin:\n", kProgram, faults.size());
    for (const std::string& f : faults) std::fprintf(stderr, "  %s\n", f.c_str());
    return kHostFault;
}

// ------------------------------------------------------------ sample game data

// The forms of a small made-up game, known by the names the demonstration
// uses for them.
class SampleGame {
public:
    explicit SampleGame(sim::Host& host) : host_(host) {}

    template <class T>
    T* Form(const char* name, std::uint32_t formId, std::uint32_t size = sizeof(T)) {
        std::uint8_t* bytes = host_.NewForm(T::kFormType, size, 0);
        std::memset(bytes, 0, size);
        std::memcpy(bytes + offsetof(TESForm, formId), &formId, 4);
        const char* className = host_.ClassName(T::kFormType);
        forms_.push_back({name, formId, bytes, className ? className : "Form"});
        return reinterpret_cast<T*>(bytes);
    }

    // A spell with its effect entries.
    struct Entry {
        EffectSetting* effect;
        float magnitude;
        std::uint32_t area;
        std::uint32_t duration;
        float cost;
    };
    SpellItem* Spell(const char* name, std::uint32_t formId, const std::vector<Entry>& entries) {
        SpellItem* spell = Form<SpellItem>(name, formId);
        auto** list = reinterpret_cast<EffectEntry**>(
            host_.NewBlock(static_cast<std::uint32_t>(4 * std::max<std::size_t>(entries.size(), 1)), 0));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto* e = reinterpret_cast<EffectEntry*>(host_.NewBlock(sizeof(EffectEntry), 0));
            *e = EffectEntry{entries[i].magnitude, entries[i].area, entries[i].duration, entries[i].effect,
                             entries[i].cost, 0};
            list[i] = e;
        }
        spell->effects.elements = list;
        spell->effects.count = static_cast<std::uint32_t>(entries.size());
        return spell;
    }

    const void* Find(const std::string& name) const {
        for (const Named& f : forms_)
            if (f.name == name) return f.form;
        return nullptr;
    }
    std::string Name(const void* form) const {
        if (!form) return "None";
        for (const Named& f : forms_)
            if (f.form == form) return f.name;
        return "0x" + Hex8(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(form)));
    }
    // "Flames (00012FCD)"
    std::string Label(const void* form) const {
        for (const Named& f : forms_)
            if (f.form == form) return f.name + " (" + Hex8(f.formId) + ")";
        return Name(form);
    }

    // The forms by script class, in the order the classes first appear.
    void PrintList() const {
        std::vector<std::vector<std::string>> rows;
        for (const Named& f : forms_) {
            auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r[0] == f.className; });
            if (row == rows.end()) rows.push_back({f.className, Label(f.form)});
            else (*row)[1] += ", " + Label(f.form);
        }
        PrintTable(rows);
    }

private:
    struct Named {
        std::string name;
        std::uint32_t formId;
        const void* form;
        std::string className;
    };
    sim::Host& host_;
    std::vector<Named> forms_;
};

struct SampleForms {
    SpellItem* sparks;
    SpellItem* flames;
    SpellItem* frostbite;
    SpellItem* merged;
    std::uint8_t* torch;
    std::uint8_t* weather;
};

// Spells, a light, a weather and the enchantments made during play, with
// made-up identifiers.
SampleForms MakeSampleForms(sim::Host& host, SampleGame& game) {
    EffectSetting* shock = game.Form<EffectSetting>("ShockDamage", 0x00013CAB);
    EffectSetting* fire = game.Form<EffectSetting>("FireDamage", 0x00012FCE);
    EffectSetting* frost = game.Form<EffectSetting>("FrostDamage", 0x00012FCF);
    EffectSetting* stamina = game.Form<EffectSetting>("StaminaDamage", 0x00012FD0);
    BGSPerk* perk = game.Form<BGSPerk>("NoviceDestruction", 0x000F2CA8, 0x20);

    SampleForms s{};
    s.sparks = game.Spell("Sparks", 0x0002DD2A, {{shock, 8.0f, 0, 1, 13.0f}});
    s.sparks->castingType = 2;
    s.sparks->delivery = 2;
    s.sparks->chargeTimeBits = std::bit_cast<std::uint32_t>(0.5f);
    s.sparks->magickaCost = 13;

    s.flames = game.Spell("Flames", 0x00012FCD, {{fire, 8.0f, 0, 1, 14.0f}});
    s.flames->castingType = 2;
    s.flames->delivery = 2;
    s.flames->castTime = 0.5f;
    s.flames->magickaCost = 14;

    s.frostbite = game.Spell("Frostbite", 0x0002B96B, {{frost, 8.0f, 0, 1, 16.0f}, {stamina, 8.0f, 0, 1, 4.0f}});
    s.frostbite->castingType = 2;
    s.frostbite->delivery = 2;
    s.frostbite->castTime = 1.0f;
    s.frostbite->magickaCost = 20;
    s.frostbite->perk = perk;

    // A spell made during play with four empty effect entries, for merging into.
    s.merged = game.Spell("MergedSpell", 0xFF000801, std::vector<SampleGame::Entry>(4, {nullptr, 0.0f, 0, 0, 0.0f}));
    s.merged->spellType = 9;
    s.merged->castTime = 3.0f;
    s.merged->castingType = 1;

    s.torch = reinterpret_cast<std::uint8_t*>(game.Form<TESObjectLIGH>("Torch", 0x0001D4EC, 0xB4));
    const std::uint32_t torchWords[11] = {30, 256, 0x00FFB060, 0x0000000A, 0x3F800000, 0, 0, 0, 0, 0, 0};
    for (std::size_t c = 0; c < 11; ++c) std::memcpy(s.torch + TESObjectLIGH::kChannelOffsets[c], &torchWords[c], 4);

    s.weather = reinterpret_cast<std::uint8_t*>(game.Form<TESWeather>("SkyrimClear", 0x0010A7A6, 0x56C));
    s.weather[TESWeather::kChannels[0].offset] = 12;
    const std::uint16_t channel6 = 1000;
    std::memcpy(s.weather + TESWeather::kChannels[6].offset, &channel6, 2);

    auto* swordEnchantment = game.Form<EnchantmentItem>("SwordFire", 0xFF000A01, 0x20);
    auto* bowEnchantment = game.Form<EnchantmentItem>("BowFrost", 0xFF000A02, 0x20);
    auto* helmetEnchantment = game.Form<EnchantmentItem>("HelmetMagicka", 0xFF000A03, 0x20);
    host.SetEnchantmentLists({{swordEnchantment, 1}, {bowEnchantment, 1}}, {{helmetEnchantment, 1}});
    return s;
}

// ------------------------------------------------------------ sample calls

// A call written as a script writes it, "SetLightInt(Torch, 5, -1)": Int and
// Float literals, "text", None, sample forms by name and [a, b] arrays, each
// read as the type the function declares for it.
std::vector<std::string> SplitArguments(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    int depth = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '[') ++depth;
        if (!quoted && c == ']') --depth;
        if (!quoted && c == ',' && depth == 0) {
            out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty() || !out.empty()) out.push_back(current);
    for (std::string& a : out) {
        const auto first = a.find_first_not_of(' ');
        a = first == std::string::npos ? "" : a.substr(first, a.find_last_not_of(' ') - first + 1);
    }
    return out;
}

[[noreturn]] void BadSampleCall(const std::string& call, const std::string& why) {
    std::fprintf(stderr, "%s: sample call %s: %s\n", kProgram, call.c_str(), why.c_str());
    std::exit(kHostFault);
}

ScriptValue RunCall(sim::Host& host, const StartedPlugin& p, const SampleGame& game, const std::string& call) {
    const std::size_t open = call.find('(');
    const sim::RegisteredFunction* f = FindFunction(p, call.substr(0, open));
    if (!f) BadSampleCall(call, "no such function registered");
    const std::vector<std::string> texts = SplitArguments(call.substr(open + 1, call.rfind(')') - open - 1));
    if (texts.size() != f->params.size()) BadSampleCall(call, "wrong number of arguments");
    std::vector<ScriptValue> cells;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& type = f->params[i];
        const std::string& text = texts[i];
        const bool list = text.size() >= 2 && text.front() == '[' && text.back() == ']';
        std::uint32_t n = 0;
        float x = 0;
        if (text == "None") {
            cells.push_back(sim::Host::NoneCell());
        } else if (type == "Int" && ParseInt(text, &n)) {
            cells.push_back(sim::Host::IntCell(n));
        } else if (type == "Float" && ParseFloat(text, &x)) {
            cells.push_back(sim::Host::FloatCell(x));
        } else if (type == "String" && text.size() >= 2 && text.front() == '"' && text.back() == '"') {
            cells.push_back(host.StringCell(text.substr(1, text.size() - 2)));
        } else if (type == "Float[]" && list) {
            std::vector<float> values;
            for (const std::string& e : SplitArguments(text.substr(1, text.size() - 2))) {
                if (!ParseFloat(e, &x)) BadSampleCall(call, "'" + e + "' is no Float");
                values.push_back(x);
            }
            cells.push_back(host.FloatArrayCell(values));
        } else if (type == "Spell[]" && list) {
            std::vector<const void*> spells;
            for (const std::string& e : SplitArguments(text.substr(1, text.size() - 2))) spells.push_back(game.Find(e));
            cells.push_back(host.SpellArrayCell(spells));
        } else if (const void* form = game.Find(text)) {
            cells.push_back(host.ObjectCell(form));
        } else {
            BadSampleCall(call, "'" + text + "' is no " + type);
        }
    }
    return Call(host, f->name.c_str(), std::move(cells));
}

// A script's view of a result in a table: strings quoted.
std::string Shown(const ScriptValue& v) {
    return v.type == script_type::kString ? "\"" + ResultText(v) + "\"" : ResultText(v);
}

// ------------------------------------------------------------ the demonstration

void ShowLog() {
    Heading("Start-up log (VelkoToolsPluginScript.log)");
    const std::vector<std::string> lines = sim::LogLines();
    if (lines.empty()) std::printf("  (the log file is missing or empty)\n");
    for (const std::string& line : lines) std::printf("  %s\n", line.c_str());
}

void ShowFunctions(const StartedPlugin& p) {
    std::string className = p.functions.empty() ? "no class" : p.functions.front().className;
    for (const sim::RegisteredFunction& f : p.functions)
        if (f.className != className) className = "several classes";
    Heading("Registered functions: " + std::to_string(p.functions.size()) + " on " + className +
            ", in registration order");
    std::size_t resultWidth = 0;
    for (const sim::RegisteredFunction& f : p.functions)
        if (f.result != "none") resultWidth = std::max(resultWidth, f.result.size());
    for (std::size_t i = 0; i < p.functions.size(); ++i) {
        const sim::RegisteredFunction& f = p.functions[i];
        const std::string result = f.result == "none" ? "" : f.result;
        std::printf("  %3zu  %*s %s\n", i + 1, static_cast<int>(resultWidth), result.c_str(),
                    sim::ScriptSignature("none", f.name, f.params).c_str());
    }
    for (const sim::Call& c : p.flagCalls) {
        const std::size_t bar = c.text.find('|');
        const std::string owner = c.text.substr(0, bar);
        const std::string name = bar == std::string::npos ? "" : c.text.substr(bar + 1);
        std::printf("  then ApplyFunctionFlags(\"%s\", \"%s\", %u)\n", owner.c_str(), name.c_str(),
                    static_cast<unsigned>(c.args.empty() ? 0 : c.args[0]));
    }
}

void ShowValueCalls(sim::Host& host, const StartedPlugin& p, const SampleGame& game) {
    Heading("Calls without forms");
    std::vector<std::vector<std::string>> rows;
    for (const char* call : {"GetWeaponEnchCount()", "GetArmorEnchCount()", "HexString2Int(\"ff\")",
                             "HexString2Int(\"FFFFFFFF\")", "StringDecimals(\"3.14159\", 2)",
                             "StringDecimals(\"3.14159\", 0)"})
        rows.push_back({call, Shown(RunCall(host, p, game, call))});
    PrintTable(rows);
}

// A setter, the getter that shows its effect, and a note.
struct Step {
    const char* set;
    const char* get;
    const char* note;
};

void ShowSteps(sim::Host& host, const StartedPlugin& p, const SampleGame& game, const std::string& heading,
               const std::vector<Step>& steps) {
    Heading(heading);
    std::vector<std::vector<std::string>> rows;
    for (const Step& s : steps) {
        const std::string before = Shown(RunCall(host, p, game, s.get));
        RunCall(host, p, game, s.set);
        const std::string after = Shown(RunCall(host, p, game, s.get));
        rows.push_back({s.set, s.get, before, "->", after, s.note});
    }
    PrintTable(rows, "llrll");
}

std::vector<std::vector<std::string>> SpellFields(const SampleGame& game, const SpellItem* s) {
    auto i = [](std::uint32_t v) { return std::to_string(static_cast<std::int32_t>(v)); };
    return {
        {"magicka cost", i(s->magickaCost)},   {"cast time", FloatText(s->castTime)},
        {"spell type", i(s->spellType)},       {"casting type", i(s->castingType)},
        {"delivery", i(s->delivery)},          {"perk", game.Name(s->perk)},
        {"flag word (+0x40)", i(s->anyFlag)},
    };
}

const std::vector<std::string> kEntryColumns{"", "", "magic effect", "magnitude", "area", "duration", "cost"};

std::vector<std::vector<std::string>> EntryRows(const SampleGame& game, const SpellItem* s, const std::string& label) {
    std::vector<std::vector<std::string>> rows;
    for (std::uint32_t i = 0; i < s->effects.count; ++i) {
        const EffectEntry* e = s->effects.elements[i];
        rows.push_back({i == 0 ? label : "", std::to_string(i), game.Name(e->effect), Fixed(e->magnitude),
                        std::to_string(e->area), std::to_string(e->duration), Fixed(e->cost)});
    }
    return rows;
}

void ShowMerge(sim::Host& host, const StartedPlugin& p, const SampleGame& game, const SampleForms& s) {
    Heading("MergeSpells: Flames and Frostbite into " + game.Name(s.merged) + ", prepared with four empty entries");
    std::vector<std::vector<std::string>> sources{kEntryColumns};
    for (const SpellItem* spell : {s.flames, s.frostbite})
        for (auto& row : EntryRows(game, spell, game.Name(spell))) sources.push_back(row);
    PrintTable(sources, "lllrrrr");

    const std::vector<std::vector<std::string>> fieldsBefore = SpellFields(game, s.merged);
    std::vector<std::vector<std::string>> entries{kEntryColumns};
    for (auto& row : EntryRows(game, s.merged, "before")) entries.push_back(row);

    const char* call = "MergeSpells(MergedSpell, [Flames, Frostbite], [1.0, 1.5], [2.0, 1.0], [1.0, 1.0], 1.0)";
    const std::string result = Shown(RunCall(host, p, game, call));
    std::printf("\n  %s  answers %s\n", call, result.c_str());
    std::printf("  (factors per source: magnitudes, durations, costs; then the extra factor.\n"
                "   1: merged; -4: bad arguments; -3: the target has too few effect entries)\n\n");

    const std::vector<std::vector<std::string>> fieldsAfter = SpellFields(game, s.merged);
    std::vector<std::vector<std::string>> fields{{game.Name(s.merged), "before", "after"}};
    for (std::size_t i = 0; i < fieldsBefore.size(); ++i)
        fields.push_back({fieldsBefore[i][0], fieldsBefore[i][1], fieldsAfter[i][1]});
    PrintTable(fields);
    std::printf("\n");
    for (auto& row : EntryRows(game, s.merged, "after")) entries.push_back(row);
    PrintTable(entries, "lllrrrr");
}

int Demonstrate(sim::Host& host, const StartedPlugin& p, const SampleGame& game, const SampleForms& s) {
#if defined(_WIN32)
    const char* plugin = "VelkoToolsPluginScript.dll";
#else
    const char* plugin = "VelkoToolsPluginScript (linked in)";
#endif
    std::printf("velko-host: %s in a simulated game, runtime %08X\n", plugin, static_cast<unsigned>(kHostVersion));
    ShowLog();
    if (!p.registered) {
        std::fprintf(stderr, "%s: the plugin did not start; see its log above\n", kProgram);
        return kHostFault;
    }
    ShowFunctions(p);
    Heading("Sample forms, made up for this run");
    game.PrintList();
    ShowValueCalls(host, p, game);
    ShowSteps(host, p, game, "Spell properties: set, then read back",
              {
                  {"SetSpellType(Sparks, 2)", "GetSpellType(Sparks)", ""},
                  {"SetSpellChargeTime(Sparks, 1.25)", "GetSpellChargeTime(Sparks)", ""},
                  {"SetSpellNthMagicEffectCost(Sparks, 20.5, 0)", "GetSpellNthMagicEffectCost(Sparks, 0)", ""},
                  {"SetSpellNthMagicEffectCost(Sparks, 20.5, 1)", "GetSpellNthMagicEffectCost(Sparks, 1)",
                   "no effect 1: nothing changes"},
                  {"SetSpellType(None, 2)", "GetSpellType(None)", "None is no error"},
              });
    ShowSteps(host, p, game, "Light and weather channels",
              {
                  {"SetLightRadius(Torch, 512)", "GetLightRadius(Torch)", ""},
                  {"SetLightDuration(Torch, 0)", "GetLightInt(Torch, 0)", "a duration of 0 is ignored"},
                  {"SetLightInt(Torch, 0, 0)", "GetLightInt(Torch, 0)", "channel 0 is the duration"},
                  {"SetLightInt(Torch, 11, 7)", "GetLightInt(Torch, 11)", "channels are 0 to 10"},
                  {"SetWeatherInt(SkyrimClear, 0, 300)", "GetWeatherInt(SkyrimClear, 0)", "a byte keeps 300's low 8 bits"},
                  {"SetWeatherInt(SkyrimClear, 6, -1)", "GetWeatherInt(SkyrimClear, 6)", "16 bits, read unsigned"},
              });
    ShowMerge(host, p, game, s);
    std::printf("\nRun '%s --help' to call a function yourself.\n", kProgram);
    return 0;
}

// ------------------------------------------------------------ one call

void Usage(std::FILE* out, const StartedPlugin& p) {
    std::fprintf(out,
                 "usage: %s                     show the plugin at work in a simulated game\n"
                 "       %s FUNCTION [ARG...]   call one function and print its result\n"
                 "       %s --help              this text\n"
                 "\n"
                 "Loads VelkoToolsPluginScript.dll from this program's folder and plays SKSE and\n"
                 "the game around it: query, load, registration of the script functions. Without\n"
                 "arguments it shows the start-up log, every registered function in Papyrus\n"
                 "syntax, and calls on sample spells, a light and a weather, MergeSpells among\n"
                 "them. The plugin writes its log, VelkoToolsPluginScript.log, to the current\n"
                 "folder, as it does to the game's.\n"
                 "\n"
                 "Functions without form parameters can be called from the command line:\n",
                 kProgram, kProgram, kProgram);
    std::size_t width = 0;
    for (const sim::RegisteredFunction& f : p.functions)
        if (TakesOnlyValues(f) && f.result != "none") width = std::max(width, f.result.size());
    for (const sim::RegisteredFunction& f : p.functions)
        if (TakesOnlyValues(f))
            std::fprintf(out, "  %*s %s\n", static_cast<int>(width), f.result == "none" ? "" : f.result.c_str(),
                         sim::ScriptSignature("none", f.name, f.params).c_str());
    std::fprintf(out,
                 "Int arguments are whole decimal numbers (42, -1), Float arguments decimal\n"
                 "numbers (2.5, -0.125), String arguments any text (quote spaces for the shell).\n"
                 "Function names may be written in any case, as in Papyrus. The sample game has\n"
                 "2 weapon and 1 armor enchantments made during play.\n"
                 "\n"
                 "examples:\n"
                 "  %s StringDecimals 3.14159 2     prints 3.14\n"
                 "  %s HexString2Int ff             prints 255\n"
                 "  %s GetWeaponEnchCount           prints 2\n"
                 "\n"
                 "Exit status: 0 done; 1 the plugin failed to start or misbehaved; 2 a bad\n"
                 "command line.\n",
                 kProgram, kProgram, kProgram);
}

int CallFromCommandLine(sim::Host& host, const StartedPlugin& p, const std::vector<std::string>& args) {
    const std::string& name = args[0];
    const sim::RegisteredFunction* f = FindFunction(p, name);
    if (!f) {
        std::fprintf(stderr, "%s: the plugin has no function named '%s' (see %s --help)\n", kProgram, name.c_str(),
                     kProgram);
        return kUsageError;
    }
    const std::string signature = sim::ScriptSignature(*f);
    if (!TakesOnlyValues(*f)) {
        std::fprintf(stderr,
                     "%s: %s takes a form, which the command line cannot give;\n"
                     "run %s without arguments to see it called on sample forms\n",
                     kProgram, signature.c_str(), kProgram);
        return kUsageError;
    }
    const std::size_t given = args.size() - 1;
    if (given != f->params.size()) {
        std::fprintf(stderr, "%s: %s takes %zu argument%s, not %zu\n", kProgram, signature.c_str(), f->params.size(),
                     f->params.size() == 1 ? "" : "s", given);
        return kUsageError;
    }
    std::vector<ScriptValue> cells;
    for (std::size_t i = 0; i < f->params.size(); ++i) {
        const std::string& type = f->params[i];
        const std::string& text = args[i + 1];
        std::uint32_t n = 0;
        float x = 0;
        if (type == "Int") {
            if (!ParseInt(text, &n)) {
                std::fprintf(stderr,
                             "%s: argument %zu of %s must be an Int (a whole number from -2147483648 to "
                             "2147483647), not '%s'\n",
                             kProgram, i + 1, f->name.c_str(), text.c_str());
                return kUsageError;
            }
            cells.push_back(sim::Host::IntCell(n));
        } else if (type == "Float") {
            if (!ParseFloat(text, &x)) {
                std::fprintf(stderr, "%s: argument %zu of %s must be a Float (a decimal number such as 2.5), not '%s'\n",
                             kProgram, i + 1, f->name.c_str(), text.c_str());
                return kUsageError;
            }
            cells.push_back(sim::Host::FloatCell(x));
        } else {
            cells.push_back(host.StringCell(text));
        }
    }
    const ScriptValue result = Call(host, f->name.c_str(), std::move(cells));
    if (result.type != script_type::kNone) std::printf("%s\n", ResultText(result).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    sim::Host& host = sim::Host::Get();
    sim::Loader loader;
    const StartedPlugin plugin = Start(host, loader);
    SampleGame game(host);
    const SampleForms forms = MakeSampleForms(host, game);

    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        Usage(stdout, plugin);
        return Finish(host, 0);
    }
    if (!args.empty() && args[0].size() > 1 && args[0][0] == '-') {
        std::fprintf(stderr, "%s: unknown option '%s' (see %s --help)\n", kProgram, args[0].c_str(), kProgram);
        return Finish(host, kUsageError);
    }
    if (args.empty()) return Finish(host, Demonstrate(host, plugin, game, forms));
    if (!plugin.registered) {
        std::fprintf(stderr, "%s: the plugin did not start; its log:\n", kProgram);
        for (const std::string& line : sim::LogLines()) std::fprintf(stderr, "  %s\n", line.c_str());
        return Finish(host, kHostFault);
    }
    return Finish(host, CallFromCommandLine(host, plugin, args));
}
