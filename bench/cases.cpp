// The measured calls and their records.
#include "bench/cases.h"

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/floors.h"
#include "script/native_function.h"
#include "testhost/facts.h"

namespace bench {
namespace {

using testhost::PutF32;
using testhost::PutPtr;
using testhost::PutU32;
using testhost::Word;
namespace armor_at = testhost::armor_at;
namespace effect_at = testhost::effect_at;
namespace entry_at = testhost::entry_at;
namespace form_code = testhost::form_code;
namespace spell_at = testhost::spell_at;

// Ends the whole process with status 2, so a failed check inside Run or an afterCall callback
// stops the bench before a figure is printed from a wrong call. The number is printed even when a
// caller passes none, as 0.
[[noreturn]] void Fail(const char* what, unsigned value = 0) {
    std::fprintf(stderr, "velko_bench: %s %u\n", what, value);
    std::exit(2);
}

}  // namespace

// The silencing works on descriptor 1 itself, not on a stream object, so it also covers code that
// writes to the descriptor directly. Output is restored whether or not the start-up succeeded.
bool StartPlugin(testhost::Host& host, testhost::Loader& loader) {
#if defined(_WIN32)
    const char* const nullDevice = "NUL";
#else
    const char* const nullDevice = "/dev/null";
#endif
    // Text buffered up to here belongs to the real output; unflushed, it would go to the null
    // device.
    std::fflush(stdout);
    // dup2 closes what descriptor 1 held, so this duplicate is what keeps the real output open
    // until it is put back.
    const int saved = dup(1);
    const int quiet = open(nullDevice, O_WRONLY);
    dup2(quiet, 1);
    PluginIdentity identity{};
    // The && keeps the order and stops at the first refusal: Load does not run after a failed
    // Query, nor Register after a failed Load.
    const bool started = loader.Query(&identity) && loader.Load() && loader.Register(host.Registry());
    // Flushed while descriptor 1 is still the null device; otherwise the buffered echo would
    // appear once the output is restored.
    std::fflush(stdout);
    dup2(saved, 1);
    close(quiet);
    close(saved);
    // The count must match exactly: a function added to the plugin or taken from it fails the
    // start until this number follows.
    return started && host.AddedFunctions().size() == 39;
}

// The cases' lambdas capture this Bench's address, so a copied or moved Bench would hold cases
// that still call back into the first one.
Bench::Bench() {
    host.Reset();
    if (!StartPlugin(host, loader)) Fail("the plugin did not start");
    MakeCases();
}

// The argument cells are built anew for each call, since c.arguments() runs here and not in
// MakeCases.
void Bench::Run(const Case& c, IFunction* function) {
    testhost::Host::DispatchResult out = host.Dispatch(function, c.arguments());
    if (!out.answered) Fail("slot 22 answered false for", 0);
    // The cell is copied first because ReleaseCell works on out.result in place; afterCall then
    // gets the type and payload as they were answered.
    const ScriptValue answered = out.result;
    host.ReleaseCell(&out.result);
    // Most cases leave afterCall empty, and calling an empty std::function throws.
    if (c.afterCall) c.afterCall(answered);
}

// Each entry gets its own block, while all of them share the one magicEffect, which may be null.
std::uint8_t* Bench::SpellWith(std::uint32_t effects, const void* magicEffect) {
    std::uint8_t* spell = host.NewForm(form_code::kSpell, spell_at::kSize);
    // Four bytes per 32-bit pointer, so 100 effects take 400; with no effects one slot is still
    // asked for, which avoids a block of size 0.
    std::uint8_t* list = host.NewBlock(4 * (effects ? effects : 1));
    for (std::uint32_t k = 0; k < effects; ++k) {
        std::uint8_t* entry = host.NewBlock(entry_at::kSize, 0);
        PutF32(entry, entry_at::kMagnitude, 10.0f);
        PutU32(entry, entry_at::kArea, 2);
        PutU32(entry, entry_at::kDuration, 30);
        PutPtr(entry, entry_at::kEffect, magicEffect);
        PutF32(entry, entry_at::kCost, 5.0f);
        PutPtr(list, 4 * k, entry);
    }
    PutPtr(spell, spell_at::kEffectList, list);
    PutU32(spell, spell_at::kEffectCount, effects);
    for (std::uint32_t offset : {spell_at::kMergeFlag, spell_at::kMagickaCost, spell_at::kSpellType, spell_at::kCastType,
                                  spell_at::kDelivery})
        PutU32(spell, offset, 0);
    PutF32(spell, spell_at::kCastTime, 0.5f);
    PutPtr(spell, spell_at::kPerk, nullptr);
    return spell;
}

void Bench::MakeCases() {
    std::uint8_t* enchantment = host.NewForm(form_code::kEnchantment, 0x10, 0xFF000001);
    host.SetEnchantmentLists({{enchantment, 1}, {enchantment, 1}}, {});
    // The floor comes to 22: 15 for a call without arguments, 2 loads and 5 for the result cell.
    cases.push_back({"GetWeaponEnchCount", "GetWeaponEnchCount", floor::kGetWeaponEnchCount, 0,
                     [] { return std::vector<ScriptValue>{}; }, {}});

    std::uint8_t* spell = SpellWith(1, nullptr);
    // The script object is made here, ahead of the calls, so that making it is not part of what is
    // counted.
    host.IdentityFor(spell);
    cases.push_back({"SetSpellType", "SetSpellType", floor::kSetSpellType, 0,
                     [this, spell] { return std::vector<ScriptValue>{host.ObjectCell(spell), testhost::Host::IntCell(5)}; },
                     {}});

    // "3.14159", 2: the point at 1, two decimals looked at, 4 characters kept.
    cases.push_back({"StringDecimals", "StringDecimals", floor::StringDecimals(1, 2, 4), 0,
                     [this] { return std::vector<ScriptValue>{host.StringCell("3.14159"), testhost::Host::IntCell(2)}; },
                     {}});
    // 40 characters, the point at 10, three decimals: 14 characters kept.
    cases.push_back({"StringDecimals, 40 characters", "StringDecimals", floor::StringDecimals(10, 3, 14), 0,
                     [this] {
                         // The floor comes to 113, of which 44 is the scan to the point at 10, 8
                         // the decimals and 8 the copy of 14 characters as four words.
                         return std::vector<ScriptValue>{host.StringCell("1234567890.123456789012345678901234567890"),
                                                         testhost::Host::IntCell(3)};
                     },
                     {}});

    // A cut too long for the stack (no number needs one): only its heap
    // blocks are counted, the path being there for texts that are not numbers.
    cases.push_back({"StringDecimals, 300-character cut", "StringDecimals", 0, 0,
                     [this] {
                         // 298 of the 400 decimals are kept, so the result has 300 characters and
                         // the text really is cut. The floor of 0 is no divisor: velko_dll_bench
                         // skips cases whose measured is false before it works out a ratio.
                         return std::vector<ScriptValue>{host.StringCell("1." + std::string(400, '7')),
                                                         testhost::Host::IntCell(298)};
                     },
                     [](const ScriptValue& result) {
                         const char* text = reinterpret_cast<const char*>(result.payload);
                         if (result.type != 2 || !text || std::string(text) != "1." + std::string(298, '7'))
                             Fail("the long cut gave a wrong text of length", text ? std::strlen(text) : 0);
                     },
                     false});

    // A template with a script object, and one whose object each call makes
    // (the host drops it again between calls).
    std::uint8_t* armor = host.NewForm(form_code::kArmor, armor_at::kSize);
    std::uint8_t* boundTemplate = host.NewForm(form_code::kArmor, armor_at::kSize);
    PutPtr(armor, armor_at::kTemplate, boundTemplate);
    host.IdentityFor(armor);
    host.IdentityFor(boundTemplate);
    cases.push_back({"GetArmorTemplate, existing object", "GetArmorTemplate", floor::kGetArmorTemplate, 0,
                     [this, armor] { return std::vector<ScriptValue>{host.ObjectCell(armor)}; }, {}});
    std::uint8_t* armor2 = host.NewForm(form_code::kArmor, armor_at::kSize);
    std::uint8_t* freshTemplate = host.NewForm(form_code::kArmor, armor_at::kSize);
    PutPtr(armor2, armor_at::kTemplate, freshTemplate);
    // freshTemplate gets no IdentityFor, unlike boundTemplate above; with one, the call would find
    // an object and not make it.
    host.IdentityFor(armor2);
    // Making the object adds the registry's create call, the class check and
    // the binding to the floor of a found one.
    cases.push_back({"GetArmorTemplate, new object", "GetArmorTemplate", floor::kGetArmorTemplateNewObject, 0,
                     [this, armor2] { return std::vector<ScriptValue>{host.ObjectCell(armor2)}; },
                     [this, freshTemplate](const ScriptValue& result) {
                         // The test for 0 comes first, as two null identities would otherwise
                         // compare equal and pass.
                         if (result.payload == 0 || result.payload != Word(host.BoundIdentity(freshTemplate)))
                             Fail("GetArmorTemplate made no object");
                         // Without this only the first call would make the object, and the later
                         // ones would measure the case above.
                         host.Unbind(host.BoundIdentity(freshTemplate));
                     }});

    std::uint8_t* magicEffect = host.NewForm(form_code::kMagicEffect, effect_at::kSize);
    for (std::uint32_t offset : {effect_at::kCostFlags, effect_at::kExtraFactorFlags, effect_at::kPlainnessCode,
                                  effect_at::kExtraFactorCode, effect_at::kExtraFactorGate})
        PutU32(magicEffect, offset, 0);
    // Ascending order matters: velko_dll_bench divides the difference between neighbouring rows by
    // the unsigned difference of their effects. The floors are 533, 1145 and 7265, which is 68 per
    // added effect.
    for (std::uint32_t effects : {1u, 10u, 100u}) {
        std::uint8_t* source = SpellWith(effects, magicEffect);
        std::uint8_t* target = SpellWith(effects, nullptr);
        host.IdentityFor(source);
        host.IdentityFor(target);
        cases.push_back({"MergeSpells, " + std::to_string(effects) + (effects == 1 ? " effect" : " effects"),
                         "MergeSpells", floor::MergeSpells(static_cast<int>(effects)), effects,
                         [this, source, target] {
                             // One source, so the source array and the three factor arrays hold
                             // one element each.
                             return std::vector<ScriptValue>{host.ObjectCell(target), host.SpellArrayCell({source}),
                                                             host.FloatArrayCell({2.0f}), host.FloatArrayCell({1.5f}),
                                                             host.FloatArrayCell({1.0f}), testhost::Host::FloatCell(1.0f)};
                         },
                         [](const ScriptValue& result) {
                             if (result.type != script_type::kInt || result.payload != 1)
                                 Fail("MergeSpells answered", result.payload);
                         }});
    }
}

}  // namespace bench
