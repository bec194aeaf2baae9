// What the user is told when output goes astray: standard output that could
// not be written, and file names that would otherwise forge or garble lines.
#include "support/run_program.h"

#include <gtest/gtest.h>

TEST(Report, LostStandardOutputIsToldWithTheSystemsReason)
{
    const std::string full = "velmora: write error: No space left on device\n";
    const std::string closed = "velmora: write error: Bad file descriptor\n";
    struct Case {
        std::vector<std::string> args;
        Stdout standardOutput;
        int status;
        std::string err; // the beginning of standard error
    } const cases[] = {
        {{"--help"}, Stdout::Full, 1, full},
        {{"-d", "x", "--version"}, Stdout::Full, 1, full},
        {{"-d", "x", "--version"}, Stdout::Closed, 1, closed},
        {{"-d", "x", "-w", "50"}, Stdout::Full, 1,                           // a value refused
         "velmora: -w 50: the width must be 100 to 1000 pixels\n" + full},
        {{"-d", ""}, Stdout::Full, 1, full},                                 // no symbol
        {{"-d", "x", "-f", "missing/x.png"}, Stdout::Full, 1,                // the file not written
         "velmora: cannot write 'missing/x.png': No such file or directory\n" + full},
        // The parser's report goes to standard error: nothing was lost.
        {{"-d", "x", "-w", "abc"}, Stdout::Full, 1, "PARSE ERROR: Argument: -w (--width)\n"},
        // A run that writes nothing to standard output loses nothing.
        {{"-d", "x"}, Stdout::Full, 0, ""},
        {{"-d", "x"}, Stdout::Closed, 0, ""},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        const Outcome outcome = runVelmora(c.args, {.workDir = folder.path(), .standardOutput = c.standardOutput});
        const std::string shown = testing::PrintToString(c.args);
        EXPECT_EQ(outcome.status, c.status) << shown;
        EXPECT_TRUE(outcome.err.starts_with(c.err)) << shown << ": " << outcome.err;
        EXPECT_EQ(outcome.err.find("write error"), c.err.find("write error")) << shown << ": " << outcome.err;
        EXPECT_EQ(folder.entries(), c.status == 0 ? std::vector<std::string>{"qrcode.png"} : std::vector<std::string>{})
            << shown;
    }
}

TEST(Report, ControlCharactersInAFileNameAreQuoted)
{
    const std::string stdoutMessage = "Cannot write to the file. Device is read-only or does not exist?\n";
    const std::pair<std::string, std::string> cases[] = {
        {"missing/plain name.png", "'missing/plain name.png'"},
        {"missing/line\nbreak.png", "'missing/line'$'\\n''break.png'"},
        {"missing/\nvelmora: forged\n.png", "'missing/'$'\\n''velmora: forged'$'\\n''.png'"},
        {"\x1B[31mmissing/red.png", "$'\\033''[31mmissing/red.png'"},
        {"missing/tab\t\r\x7F.png", "'missing/tab'$'\\t\\r\\177''.png'"},
        {"missing/c1-\xC2\x9B" "31m.png", "'missing/c1-'$'\\302\\233''31m.png'"},
        {"missing/gr\xC3\xBC\xC3\x9F.png", "'missing/gr\xC3\xBC\xC3\x9F.png'"},
    };
    ScratchFolder folder;
    for (const auto& [name, quoted] : cases) {
        const Outcome outcome = runVelmora({"-d", "x", "-f", name}, {.workDir = folder.path()});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, stdoutMessage);
        EXPECT_EQ(outcome.err, "velmora: cannot write " + quoted + ": No such file or directory\n");
    }
}
