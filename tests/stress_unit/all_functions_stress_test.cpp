// The all-function stress run with the plugin linked in (tests/stress/stress_run.h).
// Besides calling the functions, callers take and give back counts on shared
// objects with the plugin's own identity operations: with the binding's count
// alone this moves the count between 1 and 2 under the lock, racing the
// host's own moves.

#include <gtest/gtest.h>

#include "script/forms.h"
#include "tests/stress/stress_run.h"

namespace {

using stress::AllFunctionsStress;

void HoldThroughThePlugin(stress::Caller& caller, ScriptObjectIdentity* object) {
    RetainIdentity(object);
    if (GetIdentityHandle(object) != object->handle) caller.Problem("the handle read under the lock changed");
    if (ReleaseIdentity(object) == 0) caller.Problem("an object lost its binding's count");
}

TEST_F(AllFunctionsStress, RandomCallsOnSharedFormsKeepEveryInvariant) { Run(&HoldThroughThePlugin, 20000); }

}  // namespace
