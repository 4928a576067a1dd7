// The measured calls and their records.
#include "bench/cases.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/floors.h"
#include "script/native_function.h"

namespace bench {
namespace {

constexpr std::uint32_t kSpell = 0x16, kArmor = 0x1A, kMagicEffect = 0x12, kEnchantment = 0x15;

std::uint32_t Word(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }
void PutU32(void* record, std::uint32_t offset, std::uint32_t v) {
    std::memcpy(static_cast<std::uint8_t*>(record) + offset, &v, 4);
}
void PutF32(void* record, std::uint32_t offset, float v) {
    std::memcpy(static_cast<std::uint8_t*>(record) + offset, &v, 4);
}
void PutPtr(void* record, std::uint32_t offset, const void* p) { PutU32(record, offset, Word(p)); }

[[noreturn]] void Fail(const char* what, unsigned value = 0) {
    std::fprintf(stderr, "velko_bench: %s %u\n", what, value);
    std::exit(2);
}

}  // namespace

bool StartPlugin(sim::Host& host, sim::Loader& loader) {
    std::fflush(stdout);
    const int saved = dup(1);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    PluginIdentity identity{};
    const bool started = loader.Query(&identity) && loader.Load() && loader.Register(host.Registry());
    std::fflush(stdout);
    dup2(saved, 1);
    close(quiet);
    close(saved);
    return started && host.AddedFunctions().size() == 39;
}

Bench::Bench() {
    host.Reset();
    if (!StartPlugin(host, loader)) Fail("the plugin did not start");
    MakeCases();
}

void Bench::Run(const Case& c, IFunction* function) {
    sim::Host::DispatchResult out = host.Dispatch(function, c.arguments());
    if (!out.answered) Fail("slot 22 answered false for", 0);
    const ScriptValue answered = out.result;
    host.ReleaseCell(&out.result);
    if (c.afterCall) c.afterCall(answered);
}

std::uint8_t* Bench::SpellWith(std::uint32_t effects, const void* magicEffect) {
    std::uint8_t* spell = host.NewForm(kSpell, 0x90);
    std::uint8_t* list = host.NewBlock(4 * (effects ? effects : 1));
    for (std::uint32_t k = 0; k < effects; ++k) {
        std::uint8_t* entry = host.NewBlock(0x18, 0);
        PutF32(entry, 0x00, 10.0f);
        PutU32(entry, 0x04, 2);
        PutU32(entry, 0x08, 30);
        PutPtr(entry, 0x0C, magicEffect);
        PutF32(entry, 0x10, 5.0f);
        PutPtr(list, 4 * k, entry);
    }
    PutPtr(spell, 0x34, list);
    PutU32(spell, 0x3C, effects);
    for (std::uint32_t offset : {0x40u, 0x6Cu, 0x74u, 0x7Cu, 0x80u}) PutU32(spell, offset, 0);
    PutF32(spell, 0x78, 0.5f);
    PutPtr(spell, 0x8C, nullptr);
    return spell;
}

void Bench::MakeCases() {
    std::uint8_t* enchantment = host.NewForm(kEnchantment, 0x10, 0xFF000001);
    host.SetEnchantmentLists({{enchantment, 1}, {enchantment, 1}}, {});
    cases.push_back({"GetWeaponEnchCount", "GetWeaponEnchCount", floor::kGetWeaponEnchCount, 0,
                     [] { return std::vector<ScriptValue>{}; }, {}});

    std::uint8_t* spell = SpellWith(1, nullptr);
    host.IdentityFor(spell);
    cases.push_back({"SetSpellType", "SetSpellType", floor::kSetSpellType, 0,
                     [this, spell] { return std::vector<ScriptValue>{host.ObjectCell(spell), sim::Host::IntCell(5)}; },
                     {}});

    // "3.14159", 2: the point at 1, two decimals looked at, 4 characters kept.
    cases.push_back({"StringDecimals", "StringDecimals", floor::StringDecimals(1, 2, 4), 0,
                     [this] { return std::vector<ScriptValue>{host.StringCell("3.14159"), sim::Host::IntCell(2)}; },
                     {}});
    // 40 characters, the point at 10, three decimals: 14 characters kept.
    cases.push_back({"StringDecimals, 40 characters", "StringDecimals", floor::StringDecimals(10, 3, 14), 0,
                     [this] {
                         return std::vector<ScriptValue>{host.StringCell("1234567890.123456789012345678901234567890"),
                                                         sim::Host::IntCell(3)};
                     },
                     {}});

    // A template with a script object, and one whose object each call makes
    // (the host drops it again between calls).
    std::uint8_t* armor = host.NewForm(kArmor, 0x124);
    std::uint8_t* boundTemplate = host.NewForm(kArmor, 0x124);
    PutPtr(armor, 0x120, boundTemplate);
    host.IdentityFor(armor);
    host.IdentityFor(boundTemplate);
    cases.push_back({"GetArmorTemplate, existing object", "GetArmorTemplate", floor::kGetArmorTemplate, 0,
                     [this, armor] { return std::vector<ScriptValue>{host.ObjectCell(armor)}; }, {}});
    std::uint8_t* armor2 = host.NewForm(kArmor, 0x124);
    std::uint8_t* freshTemplate = host.NewForm(kArmor, 0x124);
    PutPtr(armor2, 0x120, freshTemplate);
    host.IdentityFor(armor2);
    // Making the object adds the registry's create call, the class check and
    // the binding (about 30 instructions) to the floor of a found one.
    cases.push_back({"GetArmorTemplate, new object", "GetArmorTemplate", floor::kGetArmorTemplate + 30, 0,
                     [this, armor2] { return std::vector<ScriptValue>{host.ObjectCell(armor2)}; },
                     [this, freshTemplate](const ScriptValue& result) {
                         if (result.payload == 0 || result.payload != Word(host.BoundIdentity(freshTemplate)))
                             Fail("GetArmorTemplate made no object");
                         host.Unbind(host.BoundIdentity(freshTemplate));
                     }});

    std::uint8_t* magicEffect = host.NewForm(kMagicEffect, 0xE4);
    for (std::uint32_t offset : {0x08u, 0x38u, 0x44u, 0x78u, 0x88u}) PutU32(magicEffect, offset, 0);
    for (std::uint32_t effects : {1u, 10u, 100u}) {
        std::uint8_t* source = SpellWith(effects, magicEffect);
        std::uint8_t* target = SpellWith(effects, nullptr);
        host.IdentityFor(source);
        host.IdentityFor(target);
        cases.push_back({"MergeSpells, " + std::to_string(effects) + (effects == 1 ? " effect" : " effects"),
                         "MergeSpells", floor::MergeSpells(static_cast<int>(effects)), effects,
                         [this, source, target] {
                             return std::vector<ScriptValue>{host.ObjectCell(target), host.SpellArrayCell({source}),
                                                             host.FloatArrayCell({2.0f}), host.FloatArrayCell({1.5f}),
                                                             host.FloatArrayCell({1.0f}), sim::Host::FloatCell(1.0f)};
                         },
                         [](const ScriptValue& result) {
                             if (result.type != script_type::kInt || result.payload != 1)
                                 Fail("MergeSpells answered", result.payload);
                         }});
    }
}

}  // namespace bench
