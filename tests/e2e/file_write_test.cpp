// How a picture reaches the file system: as a plain write (open, truncate,
// write) would, keeping everything such a write keeps, and atomically where
// that loses nothing. Cases run as other users where permissions matter.
#include "support/picture_reader.h"
#include "support/run_program.h"

#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

struct stat statusOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

int kernelSetting(const std::string& name)
{
    const std::string value = readFile("/proc/sys/fs/" + name);
    return value.empty() ? -1 : std::stoi(value);
}

// A copy of the program that every user may run: the build tree may sit
// where an unprivileged user cannot reach it.
class SharedProgram {
public:
    SharedProgram() { std::filesystem::copy_file(velmoraProgram(), folder_ / "velmora"); }
    std::string path() const { return folder_ / "velmora"; }

private:
    ScratchFolder folder_;
};

std::string aclOf(const std::string& path)
{
    char value[4096];
    const ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
    return size < 0 ? std::string() : std::string(value, size_t(size));
}

bool run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

} // namespace

TEST(FileWrite, AFileWeMayWriteInAFolderWeMayNotIsRewrittenInPlace)
{
    SharedProgram program;
    ScratchFolder folder;
    chmod(folder.path().c_str(), 0755);
    writeFile(folder / "qr.png", "old bytes");
    chmod((folder / "qr.png").c_str(), 0666);
    const ino_t inode = statusOf(folder / "qr.png").st_ino;

    const Outcome outcome = runVelmora({"-d", "shared", "-f", folder / "qr.png"},
                                       {.user = someUser, .program = program.path()});
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(scanPicture(folder / "qr.png").bytes, "shared");
    const struct stat status = statusOf(folder / "qr.png");
    EXPECT_EQ(status.st_ino, inode);
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_mode & 07777, 0666u);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"qr.png"});
}

TEST(FileWrite, EveryHardLinkShowsTheNewPicture)
{
    ScratchFolder folder;
    writeFile(folder / "a.png", std::string(50000, 'o')); // longer than the picture: the rest must go
    ASSERT_EQ(link((folder / "a.png").c_str(), (folder / "b.png").c_str()), 0);
    ASSERT_EQ(runVelmora({"-d", "linked", "-f", "a.png"}, {.workDir = folder.path()}).status, 0);
    EXPECT_EQ(scanPicture(folder / "b.png").bytes, "linked");
    EXPECT_TRUE(readFile(folder / "a.png") == readFile(folder / "b.png"));
    EXPECT_EQ(statusOf(folder / "a.png").st_nlink, 2u);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.png", "b.png"}));
}

TEST(FileWrite, AReplacementKeepsOwnerGroupModeAclsAndAttributes)
{
    // Root rewrites users' files, in a folder whose default ACL a new file
    // would inherit: each file keeps exactly what it had.
    ScratchFolder folder;
    if (!run("setfacl -d -m u:" + std::to_string(otherUser.uid) + ":r " + folder.path() + " 2>/dev/null"))
        GTEST_SKIP() << "this filesystem has no ACLs";
    struct Case {
        std::string file;
        Identity owner;
        mode_t mode;
        bool acl;
    } const cases[] = {
        {"plain.png", someUser, 0640, false},
        {"shared.png", otherUser, 0664, true},
        {"setgid.png", someUser, 02644, false},
    };
    for (const Case& c : cases) {
        const std::string path = folder / c.file;
        writeFile(path, "old bytes");
        ASSERT_EQ(removexattr(path.c_str(), "system.posix_acl_access") == 0 || errno == ENODATA, true);
        if (c.acl) {
            ASSERT_TRUE(run("setfacl -m u:" + std::to_string(someUser.uid) + ":rw " + path));
        }
        ASSERT_EQ(setxattr(path.c_str(), "user.note", "kept", 4, 0), 0);
        ASSERT_EQ(chown(path.c_str(), c.owner.uid, c.owner.gid), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        const struct stat before = statusOf(path);
        const std::string acl = aclOf(path);

        ASSERT_EQ(runVelmora({"-d", c.file, "-f", path}).status, 0) << c.file;
        EXPECT_EQ(scanPicture(path).bytes, c.file);
        const struct stat after = statusOf(path);
        EXPECT_NE(after.st_ino, before.st_ino) << c.file << ": replaced, not rewritten in place";
        EXPECT_EQ(after.st_uid, c.owner.uid) << c.file;
        EXPECT_EQ(after.st_gid, c.owner.gid) << c.file;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.file;
        EXPECT_EQ(aclOf(path), acl) << c.file;
        char note[8] = {};
        EXPECT_EQ(getxattr(path.c_str(), "user.note", note, sizeof note), 4) << c.file;
        EXPECT_STREQ(note, "kept");
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"plain.png", "setgid.png", "shared.png"}));
}

TEST(FileWrite, AUserWritesOnlyWhatAPlainWriteMay)
{
    // Another user's file, mode 666, in a sticky folder everyone may write
    // in: a plain write may open it only without the kernel's protection of
    // such files, and then cannot give it a new owner.
    SharedProgram program;
    ScratchFolder folder;
    chmod(folder.path().c_str(), 01777);
    writeFile(folder / "theirs.png", "old bytes");
    ASSERT_EQ(chown((folder / "theirs.png").c_str(), otherUser.uid, otherUser.gid), 0);
    chmod((folder / "theirs.png").c_str(), 0666);
    const bool plainWriteWorks = runAs(someUser, [&] {
        const int file = open((folder / "theirs.png").c_str(), O_WRONLY | O_CREAT, 0666);
        return file >= 0 && close(file) == 0;
    });
    EXPECT_EQ(plainWriteWorks, kernelSetting("protected_regular") == 0);

    const Outcome outcome = runVelmora({"-d", "sticky", "-f", folder / "theirs.png"},
                                       {.user = someUser, .program = program.path()});
    if (plainWriteWorks) {
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(scanPicture(folder / "theirs.png").bytes, "sticky");
        EXPECT_EQ(statusOf(folder / "theirs.png").st_uid, otherUser.uid);
    } else {
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "velmora: cannot write '" + (folder / "theirs.png") + "': Permission denied\n");
        EXPECT_EQ(readFile(folder / "theirs.png"), "old bytes");
    }
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"theirs.png"});
}

TEST(FileWrite, TheKernelRefusesALinkAnotherUserPlantedInASharedFolder)
{
    if (kernelSetting("protected_symlinks") != 1)
        GTEST_SKIP() << "fs.protected_symlinks is off here";
    ScratchFolder shared;
    chmod(shared.path().c_str(), 01777);
    ScratchFolder victims;
    chmod(victims.path().c_str(), 0700);
    writeFile(victims / "notes.txt", "the victim's notes");
    ASSERT_TRUE(runAs(otherUser, [&] {
        return symlink((victims / "notes.txt").c_str(), (shared / "qr.png").c_str()) == 0;
    }));

    const Outcome outcome = runVelmora({"-d", "planted", "-f", shared / "qr.png"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "velmora: cannot write '" + (shared / "qr.png") + "': Permission denied\n");
    EXPECT_EQ(readFile(victims / "notes.txt"), "the victim's notes");
    EXPECT_EQ(victims.entries(), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(shared.entries(), std::vector<std::string>{"qr.png"});
}

TEST(FileWrite, AFolderPathNearPathMaxIsWritten)
{
    // 4,085 bytes of folders, as a relative name a plain open accepts; made
    // one folder at a time, since the whole path is too long for mkdir.
    ScratchFolder folder;
    std::string deep;
    int parent = open(folder.path().c_str(), O_PATH | O_DIRECTORY);
    while (deep.size() < 4085) {
        const std::string name(std::min<size_t>(200, 4085 - deep.size() - !deep.empty()), 'd');
        deep += (deep.empty() ? "" : "/") + name;
        ASSERT_EQ(mkdirat(parent, name.c_str(), 0755), 0);
        const int child = openat(parent, name.c_str(), O_PATH | O_DIRECTORY);
        close(parent);
        parent = child;
    }
    ASSERT_EQ(deep.size(), 4085u);
    for (const char* text : {"new file", "existing file"}) {
        const Outcome outcome = runVelmora({"-d", text, "-f", deep + "/a.png"}, {.workDir = folder.path()});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        // Too long a name for the reader: a descriptor of the folder reaches it.
        EXPECT_EQ(scanPicture("/proc/self/fd/" + std::to_string(parent) + "/a.png").bytes, text);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("/proc/self/fd/" + std::to_string(parent)), {}), 1);
    close(parent);
}

TEST(FileWrite, AnInterruptedWriteLeavesTheOldFileWholeAndNothingBehind)
{
    if (!canTraceChildren())
        GTEST_SKIP() << "ptrace is not allowed here";
    // A 1000-pixel bitmap takes many writes: the signal comes at the first.
    const std::vector<std::string> args = {"-d", "interrupted", "-w", "1000", "-f", "qr.bmp"};
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        ScratchFolder fresh;
        Outcome outcome = runVelmora(args, {.workDir = fresh.path(), .signalAtFirstWrite = signal});
        EXPECT_EQ(outcome.status, 128 + signal) << "a new file, signal " << signal;
        EXPECT_TRUE(fresh.entries().empty()) << "a new file, signal " << signal;

        ScratchFolder existing;
        writeFile(existing / "qr.bmp", "old bytes");
        outcome = runVelmora(args, {.workDir = existing.path(), .signalAtFirstWrite = signal});
        EXPECT_EQ(outcome.status, 128 + signal) << "an existing file, signal " << signal;
        EXPECT_EQ(readFile(existing / "qr.bmp"), "old bytes") << signal;
        EXPECT_EQ(existing.entries(), std::vector<std::string>{"qr.bmp"}) << signal;

        // Rewritten in place, the file changes all at once, and the signal
        // waits for it.
        ScratchFolder linked;
        writeFile(linked / "qr.bmp", "old bytes");
        ASSERT_EQ(link((linked / "qr.bmp").c_str(), (linked / "other.bmp").c_str()), 0);
        outcome = runVelmora(args, {.workDir = linked.path(), .signalAtFirstWrite = signal});
        EXPECT_EQ(outcome.status, 128 + signal) << "a file with two links, signal " << signal;
        const std::string bytes = readFile(linked / "qr.bmp");
        EXPECT_TRUE(bytes == "old bytes" || scanPicture(linked / "qr.bmp").bytes == "interrupted") << signal;
        EXPECT_EQ(linked.entries(), (std::vector<std::string>{"other.bmp", "qr.bmp"})) << signal;
    }
}

TEST(FileWrite, ConcurrentWritersLeaveOneWholePicture)
{
    // Texts of different lengths make pictures of different sizes, so a mix
    // of two would not match any one of them byte for byte.
    const std::vector<std::string> texts = {"first", "the second writer", "a third, longer writer of the same file",
                                            std::string(300, '4')};
    const std::vector<std::string> args = {"-w", "600", "-f", "qr.png"};
    ScratchFolder references;
    std::vector<std::string> pictures;
    for (const std::string& text : texts) {
        std::vector<std::string> run = {"-d", text};
        run.insert(run.end(), args.begin(), args.end());
        ASSERT_EQ(runVelmora(run, {.workDir = references.path()}).status, 0);
        pictures.push_back(readFile(references / "qr.png"));
    }
    struct Case {
        std::string name;
        bool existing;
        bool linked; // rewritten in place
    } const cases[] = {{"new", false, false}, {"existing", true, false}, {"linked", true, true}};
    for (const Case& c : cases) {
        for (int round = 0; round < 5; ++round) {
            ScratchFolder folder;
            if (c.existing)
                writeFile(folder / "qr.png", "old bytes");
            if (c.linked) {
                ASSERT_EQ(link((folder / "qr.png").c_str(), (folder / "other.png").c_str()), 0);
            }
            std::vector<std::future<Outcome>> runs;
            for (const std::string& text : texts) {
                std::vector<std::string> run = {"-d", text};
                run.insert(run.end(), args.begin(), args.end());
                runs.push_back(std::async(std::launch::async, [&folder, run] {
                    return runVelmora(run, {.workDir = folder.path()});
                }));
            }
            for (auto& run : runs) {
                const Outcome outcome = run.get();
                EXPECT_EQ(outcome.status, 0) << c.name << ": " << outcome.err;
            }
            const std::string found = readFile(folder / "qr.png");
            EXPECT_NE(std::find(pictures.begin(), pictures.end(), found), pictures.end())
                << c.name << ": " << found.size() << " bytes, not one whole picture";
            EXPECT_EQ(folder.entries().size(), c.linked ? 2u : 1u) << c.name;
        }
    }
}
