#include "common/result.h"

#include <gtest/gtest.h>
#include <string>

// Reading the side a result does not hold ends the program at an assert,
// the caller's mistake, rather than throwing from below cli/.
TEST(Result, ReadingTheSideItDoesNotHoldIsStoppedByAnAssert)
{
    struct Failure {
        int code;
    };
    Result<std::string, Failure> value(std::string("made"));
    Result<std::string, Failure> failure(Failure{7});
    ASSERT_TRUE(value);
    ASSERT_FALSE(failure);
    EXPECT_EQ(*value, "made");
    EXPECT_EQ(value->size(), 4u);
    EXPECT_EQ(failure.failure().code, 7);

    const auto& constFailure = failure;
    EXPECT_DEATH((void)*failure, "a value read from a result that holds a failure");
    EXPECT_DEATH((void)*constFailure, "a value read from a result that holds a failure");
    EXPECT_DEATH((void)failure->size(), "a value read from a result that holds a failure");
    EXPECT_DEATH((void)value.failure(), "a failure read from a result that holds a value");
}
