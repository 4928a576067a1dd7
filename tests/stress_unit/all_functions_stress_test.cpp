// The all-function stress run with the plugin linked in (tests/support/stress/run.h).
// Besides calling the functions, callers take and give back counts on shared
// objects with the plugin's own identity operations: with the binding's count
// alone this moves the count between 1 and 2 under the lock, racing the
// host's own moves.
//
// Built with VELKO_PLANTED_RACE (tools/race-check.sh --planted) it plants a
// plain race on the plugin's own state, which the race check must report.

#include <gtest/gtest.h>

#include "script/forms.h"
#include "tests/support/stress/run.h"

namespace {

using stress::AllFunctionsStress;

void HoldThroughThePlugin(stress::Caller& caller, ScriptObjectIdentity* object) {
    RetainIdentity(object);
    if (GetIdentityHandle(object) != object->handle) caller.Problem("the handle read under the lock changed");
    if (ReleaseIdentity(object) == 0) caller.Problem("an object lost its binding's count");
}

#if defined(VELKO_PLANTED_RACE)
// Every caller, before its first call, rewrites a word of a function object
// the plugin made (the byte after its callback) with plain accesses and no
// synchronisation between the callers.
void PlantedRace() {
    static IFunction* const victim = testhost::Host::Get().Function("GetSpellType");
    auto* word = reinterpret_cast<volatile std::uint8_t*>(victim) + testhost::function_at::kPassesContext;
    *word = *word;
}
TEST_F(AllFunctionsStress, RandomCallsOnSharedFormsKeepEveryInvariant) { Run(&HoldThroughThePlugin, 20000, &PlantedRace); }
#else
TEST_F(AllFunctionsStress, RandomCallsOnSharedFormsKeepEveryInvariant) { Run(&HoldThroughThePlugin, 20000); }
#endif

}  // namespace
