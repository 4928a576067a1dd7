/*
 * Sends a seeded random sequence of calls to the host and collects what went wrong as text instead
 * of stopping at the first failure. Run repeats One, which either holds a shared object for a
 * moment or picks a function, builds its arguments, dispatches it, checks the answer and releases
 * the result cell. The expected answers come from the tables here, from the arguments sent and
 * from the host's own records. Counters and problems are kept per caller without a lock, so a
 * Caller belongs to one thread and its public vectors are to be read once Run has returned.
 */
#pragma once
// One caller of the stress run: a random mix of all the registered functions
// through slot 22 on the shared forms, arguments sometimes of the wrong kind,
// each result checked for what holds under any interleaving.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/signatures.h"
#include "tests/support/stress/world.h"

namespace stress {

constexpr std::uint32_t kNoValue = 0xFFFFFFFF;
constexpr std::size_t kNewTemplatesPerCaller = 256;

struct HexCase {
    const char* text;
    std::uint32_t value;
};
// Each text is paired with the word HexString2Int must return. Leading blanks and 0x are accepted,
// 0x1A being 1 * 16 + 10 = 26, and reading stops at the first character that is no hex digit, so
// 1g gives 1.
constexpr HexCase kHexTexts[] = {{"ff", 255}, {"0x1A", 26}, {"  7f", 127}, {"-1", kNoValue}, {"1g", 1}};
constexpr const char* kDecimalTexts[] = {"3.14159", "42", "1.2.3", ".5", "-0.125",
                                         "a text longer than any small-string buffer . with 0.123456789 in it"};

class Caller;
// Holds a shared object's count for a moment, as a result cell does, by the
// plugin's own identity operations (where the plugin is linked in). Without
// one a caller asks for an armor's template instead, whose result cell takes
// and gives back a count on the template's object.
using DirectHold = void (*)(Caller& caller, ScriptObjectIdentity* object);

class Caller {
public:
    // The host and the world are kept by reference and must outlive the caller. The same seed
    // repeats the same draws.
    Caller(Host& host, const World& world, std::uint64_t seed, std::vector<std::uint8_t*> doomed,
           std::uint8_t* ownArmor, DirectHold hold)
        : host_(host), world_(world), rng_(seed), doomed_(std::move(doomed)), ownArmor_(ownArmor), hold_(hold) {
        // Filled in signature order, so one index serves functions_, Signatures() and
        // callsPerFunction alike.
        for (const foundation::Signature& s : foundation::Signatures()) functions_.push_back(host.Function(s.name));
    }

    void Run(long calls) {
        for (long i = 0; i < calls; ++i) One();
    }

    void Problem(const std::string& what) {
        // Keeps the first 20 and drops the rest, so a full list means 20 or more.
        if (problems.size() < 20) problems.push_back(what);
    }

    std::vector<std::string> problems;
    std::vector<long> callsPerFunction = std::vector<long>(foundation::Signatures().size());
    std::vector<long> enchantmentDeletes = std::vector<long>(2);  // of the two made during play
    std::vector<std::uint8_t*> newTemplates;

private:
    // n must not be 0, as the remainder would be undefined; Pick therefore needs a list with
    // something in it.
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }
    bool OneIn(std::uint32_t n) { return Below(n) == 0; }
    template <class T>
    T Pick(const std::vector<T>& items) {
        return items[Below(static_cast<std::uint32_t>(items.size()))];
    }

    // A form of the class, sometimes None or a form of another class.
    ScriptValue FormArg(const std::string& className) {
        if (OneIn(12)) return Host::NoneCell();
        if (OneIn(12)) return host_.ObjectCell(Pick(world_.pools.at(className == "Light" ? "Spell" : "Light")));
        return host_.ObjectCell(Pick(world_.pools.at(className)));
    }
    ScriptValue IntArg() {
        // Five of 16 draws are odd cases; the other 11 give 0 to 15, which falls on both sides of
        // the channel limits 10 and 12 that Check uses.
        switch (Below(16)) {
            case 0: return Host::IntCell(kNoValue);
            case 1: return Host::IntCell(static_cast<std::uint32_t>(rng_()));
            case 2: return Host::FloatCell(static_cast<float>(Below(8)) + 0.75f);
            case 3: return Host::BoolCell(OneIn(2));
            case 4: return Host::NoneCell();
            default: return Host::IntCell(Below(16));
        }
    }
    ScriptValue FloatArg() {
        constexpr float kValues[] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, -1.0f, 1e30f, 3.25f};
        if (OneIn(8)) return Host::IntCell(Below(4));
        // The 8 is the length of kValues and has to change with it.
        return Host::FloatCell(kValues[Below(8)]);
    }
    const char* TextFor(std::string_view function) {
        if (function == "HexString2Int") return kHexTexts[Below(std::size(kHexTexts))].text;
        return kDecimalTexts[Below(std::size(kDecimalTexts))];
    }
    ScriptValue FactorArray(std::uint32_t length) {
        std::vector<float> values;
        for (std::uint32_t i = 0; i < length; ++i) values.push_back(0.5f * static_cast<float>(Below(5)));
        return host_.FloatArrayCell(values);
    }

    std::vector<ScriptValue> Arguments(const foundation::Signature& s) {
        const std::string_view name = s.name;
        // Forms to delete come from doomed_ alone, not from the pools. A form stays in the list
        // after the call, so it can be sent again.
        if (name == "DeletePersistent")
            return {OneIn(4) ? Host::NoneCell() : host_.ObjectCell(Pick(doomed_))};
        if (name == "DeletePersistentEnch") {
            // 0 and 1 are sent and counted, 2 is sent without a count, and 3 stands for None, so
            // the world needs at least three enchantments.
            const std::uint32_t e = Below(4);
            if (e == 3) return {Host::NoneCell()};
            if (e < 2) ++enchantmentDeletes[e];
            return {host_.ObjectCell(world_.enchantments[e])};
        }
        if (name == "GetArmorTemplate") {
            // Gives ownArmor_ a template made just now, so that the call meets an armor no earlier
            // call has seen. The cap bounds the forms a long run creates; past it the branch falls
            // back to the pools.
            if (OneIn(3) && newTemplates.size() < kNewTemplatesPerCaller) {
                std::uint8_t* fresh = host_.NewForm(kArmor, armor_at::kSize);
                // Cleared before the new armor is linked in, so its own template field reads as
                // none.
                testhost::PutPtr(fresh, armor_at::kTemplate, nullptr);
                testhost::PutPtr(ownArmor_, armor_at::kTemplate, fresh);
                newTemplates.push_back(fresh);
                return {host_.ObjectCell(ownArmor_)};
            }
            return {FormArg("Armor")};
        }
        if (name == "MergeSpells") {
            const std::uint32_t count = 1 + Below(3);
            std::vector<const void*> sources;
            for (std::uint32_t i = 0; i < count; ++i)
                sources.push_back(OneIn(10) ? nullptr : Pick(world_.pools.at("Spell")));
            // Called once for each factor array, so any of the three may be one longer than the
            // spell list while the others match.
            auto length = [&] { return OneIn(12) ? count + 1 : count; };
            return {FormArg("Spell"),       host_.SpellArrayCell(sources), FactorArray(length()),
                    FactorArray(length()), FactorArray(length()),          FloatArg()};
        }
        std::vector<ScriptValue> args;
        // Any other word is taken for a class name and looked up with at(), which throws when the
        // world has no such pool. A new parameter type needs a pool or a branch of its own above.
        for (const std::string& t : s.params) {
            if (t == "Int") args.push_back(IntArg());
            else if (t == "Float") args.push_back(FloatArg());
            else if (t == "String") args.push_back(host_.StringCell(TextFor(name)));
            else args.push_back(FormArg(t));
        }
        return args;
    }

    ScriptValue InitialResult() {
        // The result cell often holds an old value before the call, so a function that fails to
        // write its result shows up in Check.
        switch (Below(4)) {
            case 0: return Host::IntCell(7);
            case 1: return host_.StringCell("old result");
            case 2: return host_.ObjectCell(Pick(world_.pools.at("Perk")));  // its count goes with the overwrite
            default: return Host::NoneCell();
        }
    }

    void HoldObject() {
        if (hold_) return hold_(*this, Pick(world_.objects));
        // Searched once and shared by all callers: C++ lets one thread initialise a local static
        // while the others wait.
        static const std::size_t kTemplateCall = [] {
            const auto& all = foundation::Signatures();
            for (std::size_t i = 0; i < all.size(); ++i)
                if (std::string_view(all[i].name) == "GetArmorTemplate") return i;
            return all.size();
        }();
        ++callsPerFunction[kTemplateCall];
        // Drawn straight from the templated armors, without the None and wrong-class cases FormArg
        // mixes in.
        const std::vector<ScriptValue> args = {host_.ObjectCell(Pick(world_.templated))};
        Host::DispatchResult r = host_.Dispatch(functions_[kTemplateCall], args, InitialResult());
        Check(foundation::Signatures()[kTemplateCall], args, r);
        host_.ReleaseCell(&r.result);
    }

    void One() {
        // Through the DLL a hold is the plugin's own count on a template's
        // object, taken and given back across the crossing between 1 and 2
        // whenever no other cell holds one: often, so that the crossings of
        // several threads meet.
        if (OneIn(hold_ ? 40 : 8)) return HoldObject();
        const std::uint32_t index = Below(static_cast<std::uint32_t>(functions_.size()));
        const foundation::Signature& s = foundation::Signatures()[index];
        ++callsPerFunction[index];
        std::vector<ScriptValue> args = Arguments(s);
        // The copy must come before the move below, which leaves args unusable for Check.
        const std::vector<ScriptValue> sent = args;  // their payloads stay readable: the forms outlive the run
        Host::DispatchResult r = host_.Dispatch(functions_[index], std::move(args), InitialResult());
        Check(s, sent, r);
        // Comes after Check, which still reads the text or object the result points to.
        host_.ReleaseCell(&r.result);
    }

    void Check(const foundation::Signature& s, const std::vector<ScriptValue>& args, const Host::DispatchResult& r) {
        const std::string name = s.name;
        const std::string result = s.result;
        const ScriptValue& out = r.result;
        if (!r.answered) Problem(name + " did not answer true");
        if (result == "none") {
            if (out.type != testhost::type_code::kNone || out.payload != 0) Problem(name + " left a result");
        } else if (result == "Int" || result == "Float" || result == "String") {
            if (out.type != foundation::TypeWord(s.result)) Problem(name + " wrote type " + std::to_string(out.type));
        }
        // Demands an Int cell, so arguments of another kind set no expectation. An Int of -1 is
        // the word 0xFFFFFFFF and counts as above the limit.
        auto isInt = [](const ScriptValue& cell, std::uint32_t above) {
            return cell.type == testhost::type_code::kInt && cell.payload > above;
        };
        if (name == "HexString2Int") {
            for (const HexCase& c : kHexTexts)
                if (std::strcmp(c.text, reinterpret_cast<const char*>(args[0].payload)) == 0 && out.payload != c.value)
                    Problem(std::string("HexString2Int(") + c.text + ") gave " + std::to_string(out.payload));
        } else if (name == "StringDecimals") {
            const std::string_view text = reinterpret_cast<const char*>(args[0].payload);
            const char* cut = reinterpret_cast<const char*>(out.payload);
            // The result must be the start of the text sent, as 3.14 is of 3.14159; an empty
            // result passes too.
            if (!cut || !text.starts_with(cut)) Problem("StringDecimals gave no prefix of its text");
        } else if (name == "GetWeaponEnchCount" && out.payload != 3) {
            Problem("GetWeaponEnchCount gave " + std::to_string(out.payload));
        } else if (name == "GetArmorEnchCount" && out.payload != 2) {
            Problem("GetArmorEnchCount gave " + std::to_string(out.payload));
        } else if ((name == "GetLightInt" && isInt(args[1], 10)) || (name == "GetWeatherInt" && isInt(args[1], 12))) {
            if (out.payload != kNoValue) Problem(name + " outside its channels gave " + std::to_string(out.payload));
        } else if (name == "MergeSpells") {
            // Accepts 0 to 64 and the four words from 0xFFFFFFFC up, which are -4 to -1 as an Int;
            // 65 is a problem.
            if (out.payload < 0xFFFFFFFC && out.payload > 64) Problem("MergeSpells gave " + std::to_string(out.payload));
        } else if (name == "GetArmorTemplate") {
            CheckTemplate(args[0], out);
        }
    }

    // The result is None for no armor or no template, else the template's one
    // script object.
    void CheckTemplate(const ScriptValue& arg, const ScriptValue& out) {
        const void* templateArmor = nullptr;
        // The payload is followed as an object only if it is set and typed as an armor. None and a
        // form of another class leave templateArmor null, so None is expected back.
        if (arg.payload && arg.type == Word(host_.ClassInfo(kArmor))) {
            const auto* identity = reinterpret_cast<const ScriptObjectIdentity*>(arg.payload);
            // Goes from the script object to its handle, then to the host's record and the raw
            // template field, so the expectation does not rest on the function under test.
            const testhost::FormRecord* armor = host_.RecordByHandle(identity->handle);
            templateArmor = armor ? testhost::Ptr(armor->bytes, armor_at::kTemplate) : nullptr;
        }
        if (!templateArmor) {
            if (out.type != testhost::type_code::kNone || out.payload != 0) Problem("GetArmorTemplate without a template gave an object");
            return;
        }
        // Zero is refused by itself; otherwise an empty payload would match a template that has no
        // bound object.
        if (out.type != Word(host_.ClassInfo(kArmor)) || out.payload == 0 ||
            out.payload != Word(host_.BoundIdentity(templateArmor)))
            Problem("GetArmorTemplate gave another object than the template's");
    }

    Host& host_;
    const World& world_;
    std::mt19937_64 rng_;
    std::vector<IFunction*> functions_;
    std::vector<std::uint8_t*> doomed_;
    // Its template field is rewritten during the run without a lock, so no other caller may be
    // given the same armor.
    std::uint8_t* ownArmor_;
    DirectHold hold_;
};

}  // namespace stress
