// The all-function stress run through the real DLL under wine
// (tests/support/stress/run.h): the DLL's own interlocked operations and its
// imported Sleep meet Windows threads and the host's locking on the same
// identities. Callers hold counts on shared objects only as the host lets
// them, through the result cells of GetArmorTemplate.

#include <gtest/gtest.h>

#include "tests/support/stress/run.h"

namespace {

using stress::AllFunctionsStress;

TEST_F(AllFunctionsStress, RandomCallsOnSharedFormsKeepEveryInvariant) { Run(nullptr, 4000); }

}  // namespace
