// The test programs' entry point: a failed ASSERT or a GTEST_SKIP ends the
// whole test, also where it sits in a helper function, which by itself would
// only return from the helper and let the test go on.
#include <gtest/gtest.h>

namespace {

class EndTestOnFatalFailureOrSkip : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        if (result.fatally_failed() || result.skipped())
            throw testing::AssertionException(result);
    }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // After the default printer, which reports the failure first.
    testing::UnitTest::GetInstance()->listeners().Append(new EndTestOnFatalFailureOrSkip);
    return RUN_ALL_TESTS();
}
