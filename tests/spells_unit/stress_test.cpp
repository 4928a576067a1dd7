// Several VM threads calling form functions on shared forms and script objects
// while the host takes and drops the same identities' locks and counts. When
// all have finished, every count and reference is back where it belongs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "script/forms.h"
#include "testhost/fixture.h"

namespace {

using sim::Word;

constexpr std::uint32_t kSpellType = 0x16;
constexpr std::uint32_t kArmorType = 0x1A;
constexpr std::uint32_t kLightType = 0x1F;
constexpr std::uint32_t kPerkType = 0x5C;

constexpr int kCallers = 4;
constexpr int kNewTemplatesPerCaller = 64;
constexpr auto kRunFor = std::chrono::milliseconds(1500);

class StressTest : public sim::PluginTest {
protected:
    std::uint8_t* NewArmor(const void* templateArmor) {
        std::uint8_t* armor = host.NewForm(kArmorType, 0x124);
        sim::PutPtr(armor, 0x120, templateArmor);
        armors.push_back(armor);
        return armor;
    }
    std::vector<std::uint8_t*> armors;  // templates included
};

TEST_F(StressTest, ConcurrentFormCallsLeaveCountsBalanced) {
    std::uint8_t* spell = host.NewForm(kSpellType, 0x90);
    sim::PutU32(spell, 0x74, 0x2468);
    std::uint8_t* light = host.NewForm(kLightType, 0x80);
    std::uint8_t* perk = host.NewForm(kPerkType, 0x10);
    std::uint8_t* sharedTemplate = NewArmor(nullptr);
    std::uint8_t* sharedArmor = NewArmor(sharedTemplate);
    std::vector<std::vector<std::uint8_t*>> ownArmors(kCallers);  // each with a template no object was made for yet
    for (auto& own : ownArmors)
        for (int k = 0; k < kNewTemplatesPerCaller; ++k) own.push_back(NewArmor(NewArmor(nullptr)));
    // Every argument's script object exists before the threads start, as the VM's would.
    std::vector<ScriptObjectIdentity*> shared;
    for (const void* form : {static_cast<const void*>(spell), static_cast<const void*>(light), static_cast<const void*>(perk),
                             static_cast<const void*>(sharedTemplate), static_cast<const void*>(sharedArmor)})
        shared.push_back(host.IdentityFor(form));
    for (auto& own : ownArmors)
        for (std::uint8_t* armor : own) host.IdentityFor(armor);
    ScriptObjectIdentity* templateObject = host.BoundIdentity(sharedTemplate);
    ScriptObjectIdentity* perkObject = host.BoundIdentity(perk);

    IFunction* getType = Fn("GetSpellType");
    IFunction* setDelivery = Fn("SetSpellDelivery");
    IFunction* setPerk = Fn("SetSpellPerk");
    IFunction* getTemplate = Fn("GetArmorTemplate");
    const std::uint32_t armorClass = Word(host.ClassInfo(kArmorType));

    host.SetRecording(false);
    std::atomic<bool> stop{false};
    std::atomic<long> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kCallers; ++t) {
        threads.emplace_back([&, t] {
            std::size_t made = 0;
            // Until the time is up and every own template has been asked for.
            for (unsigned i = 0; !stop.load(std::memory_order_relaxed) || made < kNewTemplatesPerCaller; ++i) {
                switch (i % 7) {
                    case 0: {
                        auto r = host.Dispatch(getType, {host.ObjectCell(spell)});
                        if (r.result.type != script_type::kInt || r.result.payload != 0x2468) ++wrong;
                        break;
                    }
                    case 1: {
                        auto r = host.Dispatch(getType, {host.ObjectCell(light)});
                        if (r.result.payload != 0) ++wrong;
                        break;
                    }
                    case 2: host.Dispatch(setDelivery, {host.ObjectCell(spell), sim::Host::IntCell(i)}); break;
                    case 3: host.Dispatch(setPerk, {host.ObjectCell(spell), host.ObjectCell(perk)}); break;
                    case 4: {
                        auto r = host.Dispatch(getTemplate, {host.ObjectCell(sharedArmor)});
                        if (r.result.type != armorClass || r.result.payload != Word(templateObject)) ++wrong;
                        host.ReleaseCell(&r.result);
                        break;
                    }
                    case 5: {
                        std::uint8_t* armor = ownArmors[t][made % kNewTemplatesPerCaller];
                        ++made;
                        auto r = host.Dispatch(getTemplate, {host.ObjectCell(armor)});
                        const void* templ = sim::Ptr(armor, 0x120);
                        if (r.result.type != armorClass || r.result.payload == 0 ||
                            r.result.payload != Word(host.BoundIdentity(templ)))
                            ++wrong;
                        host.ReleaseCell(&r.result);
                        break;
                    }
                    case 6:  // a cell of the plugin's own on an object the host holds once
                        RetainIdentity(perkObject);
                        ReleaseIdentity(perkObject);
                        break;
                }
            }
        });
    }
    // The host: locks the shared identities as the VM does, and retains and
    // releases cells of them.
    std::thread hostThread([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            for (ScriptObjectIdentity* id : shared) {
                const std::uint32_t saved = host.LockIdentityAsHost(id);
                for (int spin = 0; spin < 50; ++spin) __builtin_ia32_pause();
                host.UnlockIdentityAsHost(id, saved);
                ScriptValue cell = host.IdentityCell(id, id->classInfo);
                host.ReleaseCell(&cell);
            }
        }
    });
    std::this_thread::sleep_for(kRunFor);
    stop = true;
    for (std::thread& t : threads) t.join();
    hostThread.join();
    host.SetRecording(true);

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(sim::Ptr(spell, 0x8C), perk);

    // Each object is left with the binding's count alone, so no handle
    // reference; each class holds the registry's reference and one per object.
    std::vector<const void*> forms{spell, light, perk};
    forms.insert(forms.end(), armors.begin(), armors.end());
    for (const void* form : forms) {
        ScriptObjectIdentity* id = host.BoundIdentity(form);
        if (!id) continue;
        EXPECT_EQ(id->lockWord, 1u) << form;
        EXPECT_EQ(host.HandleRefs(host.HandleOf(form)), 0) << form;
    }
    std::size_t armorObjects = 0, madeTemplates = 0;
    for (const void* armor : armors)
        if (host.BoundIdentity(armor)) ++armorObjects;
    for (auto& own : ownArmors)
        for (std::uint8_t* armor : own)
            if (host.BoundIdentity(sim::Ptr(armor, 0x120))) ++madeTemplates;
    EXPECT_EQ(madeTemplates, static_cast<std::size_t>(kCallers * kNewTemplatesPerCaller));
    EXPECT_EQ(host.LiveIdentities(), 3 + armorObjects);
    EXPECT_EQ(host.ClassInfo(kSpellType)->refCount, 2u);
    EXPECT_EQ(host.ClassInfo(kLightType)->refCount, 2u);
    EXPECT_EQ(host.ClassInfo(kPerkType)->refCount, 2u);
    EXPECT_EQ(host.ClassInfo(kArmorType)->refCount, 1u + armorObjects);
}

}  // namespace
