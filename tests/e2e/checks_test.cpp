// Values the parser accepts but the program refuses, checked before anything
// is encoded or written: the report on standard output, and on standard
// error one line with the option and its value as typed and what it takes.
#include "support/run_program.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The brief usage exactly as the parser itself prints it in its failure
// report for a command line, so the refusal report can never drift from it.
std::string parsersBriefUsage()
{
    const Outcome failure = runVelmora({"--no-such-option"});
    const std::string heading = "Brief USAGE: \n";
    const size_t start = failure.err.find(heading);
    const size_t end = failure.err.find("\n\n", start);
    if (start == std::string::npos || end == std::string::npos)
        return "<no brief usage in: " + failure.err + ">";
    return failure.err.substr(start + heading.size(), end + 1 - start - heading.size());
}

std::string refusal(const std::string& label)
{
    return "PARSE ERROR: Argument: " + label +
           "\n"
           "             Missing a value for this argument!\n"
           " \n"
           "Brief USAGE:\n" +
           parsersBriefUsage() +
           " \n"
           "For complete USAGE and HELP type:\n"
           "   velmora --help\n";
}

const std::string tooLong = "Error: The string you entered is too long. The maximum length is 784 characters.\n";
const std::string widths = ": the width must be 100 to 1000 pixels";
const std::string borders = ": the border must be 2 to 20 pixels";
const std::string names = ": the name must end in .png, .jpg, .jpeg, .jfif, .jif or .bmp";
const std::string levels = ": the level must be l, m, q or h";

struct Case {
    std::vector<std::string> args; // "-d x" goes first unless they give the text
    std::string refusal;           // empty: accepted
    std::string said = "";         // the line on standard error, after "velmora: "
    std::string written = "qrcode.png";
};

void expectRun(const Case& c)
{
    ScratchFolder folder;
    std::vector<std::string> args = c.args;
    if (std::none_of(args.begin(), args.end(), [](const std::string& a) { return a.starts_with("-d") || a.starts_with("--data"); }))
        args.insert(args.begin(), {"-d", "x"});
    const Outcome outcome = runVelmora(args, {.workDir = folder.path()});
    std::string shown;
    for (const auto& a : c.args)
        shown += "[" + a.substr(0, 20) + "]";
    if (c.refusal.empty()) {
        EXPECT_EQ(outcome.status, 0) << shown << outcome.out;
        EXPECT_EQ(outcome.out + outcome.err, "") << shown;
        EXPECT_EQ(folder.entries(), std::vector<std::string>{c.written}) << shown;
    } else {
        EXPECT_EQ(outcome.status, 1) << shown;
        EXPECT_EQ(outcome.out, c.refusal) << shown;
        EXPECT_EQ(outcome.err, "velmora: " + c.said + "\n") << shown;
        EXPECT_TRUE(folder.entries().empty()) << shown;
    }
}

} // namespace

TEST(Checks, TextLengthCountsTheBytesAsTyped)
{
    std::string accents;
    for (int i = 0; i < 400; ++i)
        accents += "\xC3\xA9"; // é: 400 letters, 800 bytes in UTF-8
    const std::string said = ": the text is 785 bytes as typed; at most 784 are accepted";
    const Case cases[] = {
        {{"-d", std::string(784, 'a')}, ""},
        {{"-d", std::string(785, 'a')}, tooLong, "-d" + said},
        {{"--data", std::string(785, 'a')}, tooLong, "--data" + said},
        {{"-d " + std::string(785, 'a')}, tooLong, "-d" + said},
        {{"-d", accents}, tooLong, "-d: the text is 800 bytes as typed; at most 784 are accepted"},
        // Only the first failing check reports, here and on standard error.
        {{"-d", std::string(785, 'a'), "-w", "50", "-l", "x"}, tooLong, "-d" + said},
    };
    for (const Case& c : cases)
        expectRun(c);
}

TEST(Checks, NumbersMustLieInTheirRanges)
{
    const std::string width = refusal("-w (--width)");
    const std::string border = refusal("-b (--border)");
    const Case cases[] = {
        {{"-w", "100"}, ""},
        {{"-w", "1000"}, ""},
        {{"-b", "2"}, ""},
        {{"-b", "20"}, ""},
        // The value as typed, not as the parser read it: -5 is 4294967291
        // to it, and 0050 is 50.
        {{"-w", "0"}, width, "-w 0" + widths},
        {{"-w", "99"}, width, "-w 99" + widths},
        {{"-w", "1001"}, width, "-w 1001" + widths},
        {{"-w", "-5"}, width, "-w -5" + widths},
        {{"-w", "0050"}, width, "-w 0050" + widths},
        {{"-w", "+50"}, width, "-w +50" + widths},
        {{"-w", "4294967295"}, width, "-w 4294967295" + widths},
        {{"-b", "0"}, border, "-b 0" + borders},
        {{"-b", "1"}, border, "-b 1" + borders},
        {{"-b", "21"}, border, "-b 21" + borders},
        {{"-b", "-1"}, border, "-b -1" + borders},
        // Every way the parser takes an option: its long name, and the value
        // after a blank within the option's own argument, where blanks the
        // parser skips are part of what was typed.
        {{"--width", "50"}, width, "--width 50" + widths},
        {{"-w 50"}, width, "-w 50" + widths},
        {{"--border 30"}, border, "--border 30" + borders},
        {{"-w  50"}, width, "-w ' 50'" + widths},
        {{"-w", " 50"}, width, "-w ' 50'" + widths},
        // Only the first failing check reports.
        {{"-w", "50", "-b", "50"}, width, "-w 50" + widths},
        {{"-b", "50", "-l", "x"}, border, "-b 50" + borders},
    };
    for (const Case& c : cases)
        expectRun(c);
}

TEST(Checks, FileTypeIsTheExtensionAfterTheLastDot)
{
    const std::string type = refusal("-f (--filename)");
    const Case cases[] = {
        {{"-f", "x.PNG"}, "", "", "x.PNG"},
        {{"-f", "x.Jpeg"}, "", "", "x.Jpeg"},
        {{"-f", "archive.tar.png"}, "", "", "archive.tar.png"},
        {{"-f", ".png"}, "", "", ".png"},
        {{"-f", "x.jfif"}, "", "", "x.jfif"},
        {{"-f", "x.JIF"}, "", "", "x.JIF"},
        {{"-f", "x.bmp"}, "", "", "x.bmp"},
        {{"-f", "qrcode"}, type, "-f 'qrcode'" + names},
        {{"-f", "picture."}, type, "-f 'picture.'" + names},
        {{"-f", "out.d/picture"}, type, "-f 'out.d/picture'" + names},
        {{"-f", "x.tif"}, type, "-f 'x.tif'" + names},
        {{"--filename", "x.gif"}, type, "--filename 'x.gif'" + names},
        {{"-f x.jpe"}, type, "-f 'x.jpe'" + names},
        {{"-f", "x.png "}, type, "-f 'x.png '" + names},
        // Quoted as a file the program cannot write is: a name can neither
        // forge a line nor drive the terminal.
        {{"-f", "x\nvelmora: forged"}, type, "-f 'x'$'\\n''velmora: forged'" + names},
        {{"-f", "\x1B[31mred"}, type, "-f $'\\033''[31mred'" + names},
        // Standard output is no file.
        {{"-f", "-"}, type, "-f '-': velmora writes files only, not to standard output; the name must end in "
                            ".png, .jpg, .jpeg, .jfif, .jif or .bmp"},
    };
    for (const Case& c : cases)
        expectRun(c);
}

TEST(Checks, LevelIsOneLetterInEitherCase)
{
    const std::string level = refusal("-l (--level)");
    const Case cases[] = {
        {{"-l", "H"}, ""},
        {{"-l", "m"}, ""},
        {{"-l", "Q"}, ""},
        {{"-l", "l"}, ""},
        {{"-l", "x"}, level, "-l 'x'" + levels},
        {{"--level", "hi"}, level, "--level 'hi'" + levels},
        {{"-l", "M "}, level, "-l 'M '" + levels},
        {{"-l", ""}, level, "-l ''" + levels},
    };
    for (const Case& c : cases)
        expectRun(c);
}

TEST(Checks, TheRefusalQuotesTheParsersBriefUsage)
{
    // Pinned once in full, so a change to the option table shows here too.
    EXPECT_EQ(parsersBriefUsage(), "   velmora  -d <string> [-f <fileNameString>] [-w <int>] [-l <string>] [-b\n"
                                   "            <int>] [--] [--version] [-h]\n");
}
