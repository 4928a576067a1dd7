// Reads that stay exact under contention: VM threads read a spell field no
// call writes, and a light given as a spell, while other threads set other
// fields of the same spell and the template of a shared armor is asked for,
// and the host locks the same script objects and takes and drops cells of
// them. Afterwards the last perk set is in place and every count and
// reference is back where it was.
//
// VELKO_STRESS_MS sets the run time (default 1000).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testhost/fixture.h"

namespace {

using testhost::Host;
using testhost::Word;
using namespace testhost::form_code;

constexpr int kCallers = 4;
constexpr std::uint32_t kSpellTypeWord = 0x2468;  // no caller writes the spell's type

class ExactReadsStress : public testhost::PluginTest {};

TEST_F(ExactReadsStress, UnwrittenFieldsReadExactlyWhileOthersChange) {
    std::uint8_t* spell = host.NewForm(kSpell, testhost::spell_at::kSize);
    testhost::PutU32(spell, testhost::spell_at::kSpellType, kSpellTypeWord);
    std::uint8_t* light = host.NewForm(kLight, testhost::light_at::kSize);
    std::uint8_t* perk = host.NewForm(kPerk, testhost::form_at::kSize);
    std::uint8_t* templateArmor = host.NewForm(kArmor, testhost::armor_at::kSize);
    testhost::PutPtr(templateArmor, testhost::armor_at::kTemplate, nullptr);
    std::uint8_t* armor = host.NewForm(kArmor, testhost::armor_at::kSize);
    testhost::PutPtr(armor, testhost::armor_at::kTemplate, templateArmor);
    // Every argument's script object exists before the threads start, as the VM's would.
    std::vector<ScriptObjectIdentity*> shared;
    for (const void* form : {static_cast<const void*>(spell), static_cast<const void*>(light),
                             static_cast<const void*>(perk), static_cast<const void*>(templateArmor),
                             static_cast<const void*>(armor)})
        shared.push_back(host.IdentityFor(form));
    ScriptObjectIdentity* templateObject = host.BoundIdentity(templateArmor);
    const std::uint32_t armorClass = Word(host.ClassInfo(kArmor));
    IFunction* getType = Fn("GetSpellType");
    IFunction* setDelivery = Fn("SetSpellDelivery");
    IFunction* setPerk = Fn("SetSpellPerk");
    IFunction* getTemplate = Fn("GetArmorTemplate");
    const char* ms = std::getenv("VELKO_STRESS_MS");
    const auto runFor = std::chrono::milliseconds(ms && *ms ? std::strtol(ms, nullptr, 0) : 1000);
    const testhost::Balance before = host.TakeBalance();

    host.SetRecording(false);
    std::atomic<bool> stop{false};
    std::atomic<long> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kCallers; ++t) {
        threads.emplace_back([&] {
            for (std::uint32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                switch (i % 5) {
                    case 0: {
                        const Host::DispatchResult r = host.Dispatch(getType, {host.ObjectCell(spell)});
                        if (r.result.type != testhost::type_code::kInt || r.result.payload != kSpellTypeWord) ++wrong;
                        break;
                    }
                    case 1: {
                        const Host::DispatchResult r = host.Dispatch(getType, {host.ObjectCell(light)});
                        if (r.result.type != testhost::type_code::kInt || r.result.payload != 0) ++wrong;
                        break;
                    }
                    case 2: host.Dispatch(setDelivery, {host.ObjectCell(spell), Host::IntCell(i)}); break;
                    case 3: host.Dispatch(setPerk, {host.ObjectCell(spell), host.ObjectCell(perk)}); break;
                    case 4: {
                        Host::DispatchResult r = host.Dispatch(getTemplate, {host.ObjectCell(armor)});
                        if (r.result.type != armorClass || r.result.payload != Word(templateObject)) ++wrong;
                        host.ReleaseCell(&r.result);
                        break;
                    }
                }
            }
        });
    }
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
    std::this_thread::sleep_for(runFor);
    stop = true;
    for (std::thread& t : threads) t.join();
    hostThread.join();
    host.SetRecording(true);

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(testhost::Ptr(spell, testhost::spell_at::kPerk), perk);
    EXPECT_EQ(host.TakeBalance(), before);
    EXPECT_EQ(host.Violations(), std::vector<std::string>{});
}

}  // namespace
