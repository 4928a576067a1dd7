// The random-call checks must fire: each case swaps a registered function's
// callback for one with a planted fault, and a few worlds of calls of that
// function must report it. The stand-ins take the registered signatures with
// plain pointers for the forms.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/routines.h"
#include "script/forms.h"
#include "testhost/facts.h"
#include "tests/support/surface/surface.h"

namespace {

// SetLightInt writing the untouched word between channels 4 and 5.
void StrayLightInt(void*, void* light, std::uint32_t, std::uint32_t value) {
    if (light) std::memcpy(static_cast<std::uint8_t*>(light) + testhost::light_at::kChannels[4] + 4, &value, 4);
}

// GetLightDuration borrowing a heap block.
std::uint32_t AllocatingLightDuration(void*, void*) {
    HostHeapFree(HostHeapAllocate(8));
    return 0;
}

// GetSpellType keeping a class info reference it took.
std::uint32_t ReferenceKeepingSpellType(void*, void*) {
    if (ScriptClassInfo* spellClass = BorrowClassInfoOutOfLine(testhost::form_code::kSpell, ScriptVMRegistry()))
        ClassInfoAddRef(spellClass);
    return 0;
}

struct Planted {
    const char* function;
    const void* callback;
    const char* report;  // part of the failure the checks must give
};
const Planted kPlanted[] = {
    {"SetLightInt", reinterpret_cast<const void*>(&StrayLightInt), "wrote light#"},
    {"GetLightDuration", reinterpret_cast<const void*>(&AllocatingLightDuration),
     "called HostHeapAllocate outside its contract"},
    {"GetSpellType", reinterpret_cast<const void*>(&ReferenceKeepingSpellType), "counts out of balance: class Spell"},
};

TEST(CallSurface, ChecksReportPlantedFaults) {
    for (const Planted& p : kPlanted) {
        SCOPED_TRACE(p.function);
        const hardening::Session::CallbackSwap swap{p.function, p.callback};
        std::string reports;
        for (std::uint64_t world = 0; world < 20 && reports.empty(); ++world) {
            hardening::SeededChoices choices(hardening::WorldSeed(0xFA017, world));
            hardening::Session session(testhost::Host::Get());
            session.Start(choices, {&swap, 1});
            for (int k = 0; k < 8 && session.CallOnce(choices, p.function); ++k) {
            }
            session.Finish();
            for (const std::string& f : session.Failures()) reports += f + "\n";
        }
        EXPECT_NE(reports.find(p.report), std::string::npos) << "reports:\n" << reports;
    }
}

}  // namespace
