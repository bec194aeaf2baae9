// Runs that write no picture: they say why, end with status 1 and leave every
// existing file as it was, with no temporary file behind.
#include "support/picture_reader.h"
#include "support/run_program.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string writeFailure = "Cannot write to the file. Device is read-only or does not exist?\n";

} // namespace

TEST(Failure, TextsThatMakeNoSymbolAreExplained)
{
    struct Case {
        std::vector<std::string> args;
        std::string locale;
        std::string message;
    } const cases[] = {
        {{"-d", ""}, "LC_ALL=C.UTF-8", "Error: The text is empty; there is nothing to encode.\n"},
        {{"-d", "caf\xE9"}, "LC_ALL=C.UTF-8",
         "Error: The text is not valid in the locale's character encoding (UTF-8).\n"},
        {{"-d", "caf\xE9"}, "LC_ALL=C", "Error: The text is not valid in the locale's character encoding (UTF-8).\n"},
        {{"-d", std::string(784, 'a'), "-l", "h", "-w", "100", "-b", "2"}, "LC_ALL=C.UTF-8",
         "Error: The width 100 is too small for this text: its symbol has 141 modules per side and needs a width of "
         "at least 145 pixels with a border of 2.\n"},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        const Outcome outcome = runVelmora(c.args, {.workDir = folder.path(), .environment = {c.locale}});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, c.message);
        EXPECT_EQ(outcome.err, "");
    }
    EXPECT_TRUE(folder.entries().empty());
}

TEST(Failure, ASymbolThatJustFitsIsDrawnOnePixelPerModule)
{
    ScratchFolder folder;
    const Outcome outcome =
        runVelmora({"-d", std::string(784, 'a'), "-l", "h", "-w", "145", "-b", "2"}, {.workDir = folder.path()});
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_EQ(scanPicture(folder / "qrcode.png").bytes, std::string(784, 'a'));
}

TEST(Failure, UnwritableTargetsAreReportedWithTheSystemsReason)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "taken.png");
    struct Case {
        std::string file;
        std::string reason;
    } const cases[] = {
        {"missing/out.png", "No such file or directory"},
        {"taken.png", "Is a directory"},
        {std::string(300, 'n') + ".png", "File name too long"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = runVelmora({"-d", "x", "-f", c.file}, {.workDir = folder.path()});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, writeFailure);
        EXPECT_EQ(outcome.err, "velmora: cannot write '" + c.file + "': " + c.reason + "\n");
    }
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"taken.png"});
    EXPECT_TRUE(std::filesystem::is_empty(folder / "taken.png"));
}

TEST(Failure, AReadOnlyFileIsLeftAlone)
{
    ScratchFolder folder;
    writeFile(folder / "old.png", "old bytes");
    chmod((folder / "old.png").c_str(), 0444);
    // The build tree may sit where an unprivileged user cannot reach it.
    ScratchFolder programFolder;
    std::filesystem::copy_file(velmoraProgram(), programFolder / "velmora");
    const Outcome outcome = runVelmora(
        {"-d", "x", "-f", "old.png"},
        {.workDir = folder.path(), .asNobody = true, .program = programFolder / "velmora"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, writeFailure);
    EXPECT_EQ(outcome.err, "velmora: cannot write 'old.png': Permission denied\n");
    EXPECT_EQ(readFile(folder / "old.png"), "old bytes");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"old.png"});
}

TEST(Failure, AWriteCutShortLeavesTheOldFileWhole)
{
    // A file-size limit far below the picture's size fails the write midway.
    ScratchFolder folder;
    for (const char* file : {"old.bmp", "old.png", "old.jpg"}) {
        writeFile(folder / file, "old bytes");
        const Outcome outcome = runVelmora({"-d", "x", "-w", "1000", "-f", file},
                                           {.workDir = folder.path(), .fileSizeLimit = 512});
        EXPECT_EQ(outcome.status, 1) << file;
        EXPECT_EQ(outcome.out, writeFailure);
        EXPECT_EQ(outcome.err, "velmora: cannot write '" + std::string(file) + "': File too large\n");
        EXPECT_EQ(readFile(folder / file), "old bytes");
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"old.bmp", "old.jpg", "old.png"}));
}

TEST(Failure, AnExistingFileIsReplacedWholeAndKeepsItsPermissions)
{
    ScratchFolder folder;
    writeFile(folder / "old.png", std::string(100000, 'o'));
    chmod((folder / "old.png").c_str(), 0640);
    ASSERT_EQ(runVelmora({"-d", "new", "-f", "old.png"}, {.workDir = folder.path()}).status, 0);
    EXPECT_EQ(scanPicture(folder / "old.png").bytes, "new");
    struct stat status;
    ASSERT_EQ(stat((folder / "old.png").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"old.png"});
}

TEST(Failure, ASymbolicLinkIsFollowedAndStays)
{
    ScratchFolder linkFolder;
    ScratchFolder fileFolder;
    writeFile(fileFolder / "real.png", "old bytes");
    ASSERT_EQ(symlink((fileFolder / "real.png").c_str(), (linkFolder / "link.png").c_str()), 0);
    ASSERT_EQ(symlink("later.png", (linkFolder / "dangling.png").c_str()), 0);

    ASSERT_EQ(runVelmora({"-d", "via link", "-f", "link.png"}, {.workDir = linkFolder.path()}).status, 0);
    ASSERT_EQ(runVelmora({"-d", "new file", "-f", "dangling.png"}, {.workDir = linkFolder.path()}).status, 0);

    EXPECT_TRUE(std::filesystem::is_symlink(linkFolder / "link.png"));
    EXPECT_EQ(scanPicture(fileFolder / "real.png").bytes, "via link");
    EXPECT_TRUE(std::filesystem::is_symlink(linkFolder / "dangling.png"));
    EXPECT_EQ(scanPicture(linkFolder / "later.png").bytes, "new file");
    EXPECT_EQ(linkFolder.entries(), (std::vector<std::string>{"dangling.png", "later.png", "link.png"}));
    EXPECT_EQ(fileFolder.entries(), std::vector<std::string>{"real.png"});
}
