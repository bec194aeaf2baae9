// Runs that write no picture: they say why, end with status 1 and leave every
// existing file as it was, with no temporary file behind.
#include "support/private_mount.h"
#include "support/run_program.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string writeFailure = "Cannot write to the file. Device is read-only or does not exist?\n";

// Fills the filesystem with one file, then shortens it to leave `room` bytes free.
void fillLeavingRoom(const std::string& path, off_t room)
{
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    const std::string block(4096, 'f');
    off_t size = 0;
    for (ssize_t written; (written = write(descriptor, block.data(), block.size())) > 0;)
        size += written;
    ASSERT_GT(size, room);
    ASSERT_EQ(ftruncate(descriptor, size - room), 0);
    close(descriptor);
}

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
        // 784 bytes at level h: 141 modules per side, which scan reliably from
        // 7 x 141 = 987 pixels plus the border.
        {{"-d", std::string(784, 'a'), "-l", "h", "-w", "100", "-b", "2"}, "LC_ALL=C.UTF-8",
         "Error: The width 100 is too small for this text: its symbol has 141 modules per side and needs a width of "
         "at least 145 pixels with a border of 2; 991 or more scans reliably.\n"},
        {{"-d", std::string(784, 'a'), "-l", "h", "-w", "100", "-b", "6"}, "LC_ALL=C.UTF-8",
         "Error: The width 100 is too small for this text: its symbol has 141 modules per side and needs a width of "
         "at least 153 pixels with a border of 6; 999 or more scans reliably.\n"},
        {{"-d", std::string(784, 'a'), "-l", "h", "-w", "100", "-b", "7"}, "LC_ALL=C.UTF-8",
         "Error: The width 100 is too small for this text: its symbol has 141 modules per side and needs a width of "
         "at least 155 pixels with a border of 7; even the largest width, 1000, gives it fewer than the 7 pixels per "
         "module that scan reliably.\n"},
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

TEST(Failure, UnwritableTargetsAreReportedWithTheSystemsReason)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "taken.png");
    // Neither is opened for writing: a FIFO would wait for a reader.
    ASSERT_EQ(mkfifo((folder / "fifo.png").c_str(), 0666), 0);
    ASSERT_EQ(symlink("/dev/null", (folder / "null.png").c_str()), 0);
    struct Case {
        std::string file;
        std::string reason;
    } const cases[] = {
        {"missing/out.png", "No such file or directory"},
        {"taken.png", "Is a directory"},
        {std::string(300, 'n') + ".png", "File name too long"},
        {"fifo.png", "Not a regular file"},
        {"null.png", "Not a regular file"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = runVelmora({"-d", "x", "-f", c.file}, {.workDir = folder.path()});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, writeFailure);
        EXPECT_EQ(outcome.err, "velmora: cannot write '" + c.file + "': " + c.reason + "\n");
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"fifo.png", "null.png", "taken.png"}));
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
        {.workDir = folder.path(), .user = someUser, .program = programFolder / "velmora"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, writeFailure);
    EXPECT_EQ(outcome.err, "velmora: cannot write 'old.png': Permission denied\n");
    EXPECT_EQ(readFile(folder / "old.png"), "old bytes");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"old.png"});
}

namespace {

// Files of each format, one rewritten in place (it has a second link, twin.bmp)
// and one that does not exist yet: what a failed write must leave as it was.
void prepareOldFiles(const ScratchFolder& folder)
{
    for (const char* file : {"old.bmp", "old.png", "old.jpg", "linked.bmp"})
        writeFile(folder / file, "old bytes");
    ASSERT_EQ(link((folder / "linked.bmp").c_str(), (folder / "twin.bmp").c_str()), 0);
}

void expectEachWriteFails(const ScratchFolder& folder, const std::vector<std::string>& args, const RunOptions& options,
                          const std::string& reason)
{
    for (const char* file : {"old.bmp", "old.png", "old.jpg", "linked.bmp", "new.png"}) {
        std::vector<std::string> run = args;
        run.insert(run.end(), {"-f", file});
        const Outcome outcome = runVelmora(run, options);
        EXPECT_EQ(outcome.status, 1) << file;
        EXPECT_EQ(outcome.out, writeFailure);
        EXPECT_EQ(outcome.err, "velmora: cannot write '" + std::string(file) + "': " + reason + "\n");
    }
    for (const char* file : {"old.bmp", "old.png", "old.jpg", "linked.bmp", "twin.bmp"})
        EXPECT_EQ(readFile(folder / file), "old bytes") << file;
}

} // namespace

TEST(Failure, AWriteCutShortLeavesTheOldFileWhole)
{
    // A file-size limit far below the picture's size fails the write midway.
    ScratchFolder folder;
    prepareOldFiles(folder);
    expectEachWriteFails(folder, {"-d", "x", "-w", "1000"}, {.workDir = folder.path(), .fileSizeLimit = 512},
                         "File too large");
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"linked.bmp", "old.bmp", "old.jpg", "old.png", "twin.bmp"}));
}

TEST(Failure, AFullDiskLeavesTheOldFileWhole)
{
    ScratchFolder folder;
    // A tmpfs of a few pages.
    const PrivateMount filesystem("tmpfs", folder.path(), "tmpfs", 0, "size=256k,mode=0777");
    if (!filesystem.mounted())
        GTEST_SKIP() << filesystem.failure() << "; AWriteCutShortLeavesTheOldFileWhole covers a write failing midway";
    prepareOldFiles(folder);
    fillLeavingRoom(folder / "filler", 8192);
    // Each picture of this text is over 20 kB, so the write starts and runs out of room.
    expectEachWriteFails(folder, {"-d", std::string(784, 'a'), "-l", "h", "-w", "1000"}, {.workDir = folder.path()},
                         "No space left on device");
    EXPECT_EQ(folder.entries(),
              (std::vector<std::string>{"filler", "linked.bmp", "old.bmp", "old.jpg", "old.png", "twin.bmp"}));
}

TEST(Failure, AJpegLibraryThatCannotBeLoadedIsNamedAndNothingIsWritten)
{
    // The file the loader finds for the soname, as this process's loader finds it.
    void* const library = dlopen(VELMORA_JPEG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << dlerror();
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(library, RTLD_DI_LINKMAP, &map), 0);
    const std::string file = std::filesystem::canonical(map->l_name);
    dlclose(library);

    ScratchFolder empty;
    writeFile(empty / "libjpeg", "");
    const PrivateMount hidden(empty / "libjpeg", file, nullptr, MS_BIND, nullptr);
    if (!hidden.mounted())
        GTEST_SKIP() << hidden.failure() << ", to hide libjpeg";
    // The loader's own words, which the program must pass on.
    ASSERT_EQ(dlopen(VELMORA_JPEG_LIBRARY, RTLD_NOW | RTLD_LOCAL), nullptr) << "libjpeg is still loaded here";
    const std::string reason = dlerror();

    ScratchFolder folder;
    writeFile(folder / "old.jpg", "old bytes");
    for (const std::string name : {"new.jpg", "old.jpg"}) {
        const Outcome outcome = runVelmora({"-d", "x", "-f", name}, {.workDir = folder.path()});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, writeFailure);
        EXPECT_EQ(outcome.err,
                  "velmora: cannot write '" + name + "': " VELMORA_JPEG_LIBRARY " could not be loaded: " + reason + "\n");
    }
    EXPECT_EQ(readFile(folder / "old.jpg"), "old bytes");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"old.jpg"});
    // The other formats do without it.
    EXPECT_EQ(runVelmora({"-d", "x", "-f", "new.png"}, {.workDir = folder.path()}).status, 0);
}
