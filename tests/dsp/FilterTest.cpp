#include "Filters.h"

#include <gtest/gtest.h>

TEST (NextPowerOfTwo, IsTheSmallestPowerNotBelowTheLength)
{
    EXPECT_EQ (nextPowerOfTwo (0.0), 1u);
    EXPECT_EQ (nextPowerOfTwo (1.0), 1u);
    EXPECT_EQ (nextPowerOfTwo (1.5), 2u);
    EXPECT_EQ (nextPowerOfTwo (97020.0), 131072u);
    EXPECT_EQ (nextPowerOfTwo (131072.0), 131072u);
}
