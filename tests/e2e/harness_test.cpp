// The harness that runs the program: what it starts must see nothing of the
// test, and what it cannot do must end the test.
#include "support/run_program.h"

#include <future>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(Harness, TheProgramStartsWithItsStandardStreamsAlone)
{
    struct Case {
        Stdout standardOutput;
        std::string descriptors;
    } const cases[] = {
        {Stdout::Captured, "0 1 2 "},
        {Stdout::Full, "0 1 2 "},
        {Stdout::Closed, "0 2 "},
    };
    for (const Case& c : cases) {
        const RunOptions options = {.standardOutput = c.standardOutput, .program = DESCRIPTOR_LISTER};
        // Several at once: no run may inherit what another is setting up.
        std::vector<std::future<Outcome>> runs;
        for (int run = 0; run < 8; ++run)
            runs.push_back(std::async(std::launch::async, [&] { return runVelmora({}, options); }));
        for (auto& run : runs) {
            const Outcome outcome = run.get();
            EXPECT_EQ(outcome.status, 0);
            EXPECT_EQ(outcome.err, c.descriptors);
        }
    }
}

TEST(Harness, WhatCannotBeStartedEndsTheTest)
{
    EXPECT_THROW(runVelmora({}, {.program = "/nonexistent/velmora"}), std::runtime_error);
    EXPECT_THROW(runVelmora({}, {.workDir = "/nonexistent"}), std::runtime_error);
    EXPECT_THROW(writeFile("/nonexistent/file", "bytes"), std::runtime_error);
}
