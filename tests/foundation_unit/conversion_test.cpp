#include <gtest/gtest.h>

#include "script/value.h"

TEST(Truncation, NonFiniteGivesZero) { EXPECT_EQ(TruncateToLow32(__builtin_nan("")), 0u); }
