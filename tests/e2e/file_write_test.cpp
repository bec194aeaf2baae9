// How a picture reaches the file system: as a plain write (open, truncate,
// write) would, keeping everything such a write keeps, and atomically where
// that loses nothing; an existing file is replaced whole, and a symbolic link
// is written through and stays. Cases run as other users where permissions
// matter.
#include "support/loop_filesystem.h"
#include "support/picture_reader.h"
#include "support/private_mount.h"
#include "support/run_program.h"
#include "support/traced_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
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

// The picture velmora makes of `text` under the name `name`.
std::string pictureOf(const std::string& text, const std::string& name = "qr.png")
{
    ScratchFolder folder;
    EXPECT_EQ(runVelmora({"-d", text, "-f", name}, {.workDir = folder.path()}).status, 0);
    return readFile(folder / name);
}

// Waits, a few seconds at most, until `ready` holds.
bool waitFor(const std::function<bool()>& ready)
{
    for (int tries = 0; tries < 1000; ++tries) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::optional<int> inodeFlags(const std::string& path)
{
    const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    const bool got = file >= 0 && ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
    close(file);
    return got ? std::optional(flags) : std::nullopt;
}

bool setInodeFlags(const std::string& path, int flags)
{
    const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    const bool set = file >= 0 && ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
    close(file);
    return set;
}


// Waits for the next entry made in the watched folder whose name begins with
// `prefix`, and gives its name; nothing when none comes within ten seconds.
std::optional<std::string> nextEntry(int watch, const std::string& prefix)
{
    alignas(inotify_event) char events[4096];
    for (;;) {
        pollfd ready{watch, POLLIN, 0};
        if (poll(&ready, 1, 10000) != 1)
            return std::nullopt;
        const ssize_t got = read(watch, events, sizeof events);
        if (got <= 0)
            return std::nullopt;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0)
                return std::string(event->name);
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

// strace's trace, written line by line to a FIFO as the traced calls end.
class TraceReader {
public:
    // Open to every user: strace may run as another.
    TraceReader() : fifo_(folder_ / "trace")
    {
        mkfifo(fifo_.c_str(), 0600);
        chmod(fifo_.c_str(), 0666);
    }
    ~TraceReader()
    {
        if (stream_)
            std::fclose(stream_);
    }
    TraceReader(const TraceReader&) = delete;
    TraceReader& operator=(const TraceReader&) = delete;
    // strace's options that send the trace here.
    std::vector<std::string> options() const { return {"-o", fifo_}; }
    // Reads until a line begins with `start` and holds `part`; false when
    // the trace ends first.
    bool waitForLine(const std::string& start, const std::string& part = "")
    {
        if (!stream_)
            stream_ = std::fopen(fifo_.c_str(), "r"); // waits for strace to open it
        char line[4096];
        while (stream_ && std::fgets(line, sizeof line, stream_)) {
            const std::string text = line;
            if (text.rfind(start, 0) == 0 && text.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    // Reads the rest, so that strace never waits on a full FIFO.
    void drain()
    {
        char line[4096];
        while (stream_ && std::fgets(line, sizeof line, stream_)) {
        }
    }

private:
    ScratchFolder folder_;
    std::string fifo_;
    FILE* stream_ = nullptr;
};

// strace's options that fail the open of an unnamed file in `folder` as a
// filesystem without them does: the first open there is of the folder
// itself, the second of the unnamed file.
std::vector<std::string> withoutUnnamedFiles(const std::string& folder, const std::string& path)
{
    return {"-P", folder, "-P", path, "-e", "inject=openat:error=EOPNOTSUPP:when=2"};
}

// Which call to `call` in strace's trace is the first whose line holds
// `part` and comes after a line that holds `after`, counted from 1 as
// strace's when= counts; 0 when none is.
int callNumber(const std::string& trace, const std::string& call, const std::string& part,
               const std::string& after = "")
{
    std::istringstream lines(trace);
    bool past = after.empty();
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        const bool isCall = line.rfind(call + "(", 0) == 0;
        number += isCall ? 1 : 0;
        if (past && isCall && line.find(part) != std::string::npos)
            return number;
        past = past || line.find(after) != std::string::npos;
    }
    return 0;
}

// The first of `calls` made after the line that holds `after`, and which of
// the calls of its name it is. Which call a look at a file is (fstat or
// newfstatat) is the C library's choice, and differs between its versions.
struct NamedCall {
    std::string name;
    int number = 0;
};

std::optional<NamedCall> firstCallAfter(const std::string& trace, const std::vector<std::string>& calls,
                                        const std::string& after)
{
    std::istringstream lines(trace);
    std::map<std::string, int> counts;
    bool past = false;
    for (std::string line; std::getline(lines, line);) {
        for (const std::string& call : calls) {
            if (line.rfind(call + "(", 0) != 0)
                continue;
            ++counts[call];
            if (past)
                return NamedCall{call, counts[call]};
        }
        past = past || line.find(after) != std::string::npos;
    }
    return std::nullopt;
}

// The file the late changes change: mode 0644 and a user attribute. The
// test skips where the folder's filesystem keeps no user attributes.
void writeNotedFile(const std::string& path)
{
    writeFile(path, "old bytes");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    if (setxattr(path.c_str(), "user.note", "before", 6, 0) != 0)
        GTEST_SKIP() << "the test folder's filesystem has no user attributes";
}

bool hasAttribute(const std::string& path, const char* name)
{
    return getxattr(path.c_str(), name, nullptr, 0) >= 0;
}

// A capability set as setcap would store it: CAP_NET_BIND_SERVICE, effective.
const std::string capabilitySet = [] {
    const std::uint32_t words[5] = {0x02000001, 1u << 10, 0, 0, 0};
    return std::string(reinterpret_cast<const char*>(words), sizeof words);
}();

bool writesToFile(const SystemCall& call)
{
    return call.number == SYS_write || call.number == SYS_pwrite64;
}

// Each signal whose default action ends a process and that another process
// may send (the C library keeps the first two real-time ones for itself;
// velmora ignores SIGXFSZ, and the sanitizers catch SIGSEGV and its kind),
// and ones that a caller ignores: nohup ignores SIGHUP, a shell SIGINT for
// a command it runs in the background, and many a program SIGPIPE.
struct Interruption {
    int signal;
    bool ignored;
};

std::vector<Interruption> interruptions()
{
    std::vector<Interruption> all;
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGALRM, SIGVTALRM, SIGXCPU, SIGPWR, SIGIO,
                             SIGABRT, SIGSYS, SIGTRAP, SIGSTKFLT, SIGPIPE, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX})
        all.push_back({signal, false});
    for (const int signal : {SIGHUP, SIGINT, SIGPIPE})
        all.push_back({signal, true});
    return all;
}

// Runs velmora writing a new file in `folder` without unnamed files, and
// sends it each interruption as it writes its first bytes under its
// temporary name: a signal that ends it leaves nothing (or, had it waited,
// the whole picture), and one ignored changes nothing.
void expectSignalsWhileStreamingLeaveNoTemporaryName(const std::string& folder, bool refuseUnnamedFiles)
{
    const std::string picture = pictureOf("signalled");
    const std::string path = folder + "/qr.png";
    for (const Interruption& interruption : interruptions()) {
        // Named anew: a lambda may not take a structured binding (clang 14).
        const int signal = interruption.signal;
        const bool ignored = interruption.ignored;
        const std::string where = std::string(strsignal(signal)) + (ignored ? ", ignored" : "");
        bool streaming = false;
        const Pause sent{[](const SystemCall& call) {
                             return writesToFile(call) && call.fileOf(0).find("/.velmora-") != std::string::npos;
                         },
                         [&streaming, signal](const SystemCall& call) {
                             streaming = true;
                             ASSERT_EQ(kill(call.program, signal), 0);
                         }};
        const Outcome outcome = runVelmora({"-d", "signalled", "-f", path},
                                           {.pause = sent,
                                            .withoutUnnamedFiles = refuseUnnamedFiles,
                                            .ignoredSignals = ignored ? std::vector{signal} : std::vector<int>{}});
        EXPECT_TRUE(streaming) << where << ": no write under a temporary name";
        if (ignored) {
            EXPECT_EQ(outcome.status, 0) << where << ": " << outcome.err;
            EXPECT_TRUE(readFile(path) == picture) << where;
        } else {
            EXPECT_EQ(outcome.status, 128 + signal) << where << ": " << outcome.err;
            if (std::filesystem::exists(path)) {
                EXPECT_TRUE(readFile(path) == picture) << where << ": a part of the picture under its name";
            }
        }
        const std::vector<std::string> names = entriesOf(folder);
        EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"qr.png"})
            << where << ": " << testing::PrintToString(names);
        for (const std::string& name : names)
            std::filesystem::remove(folder + "/" + name);
    }
}

} // namespace

TEST(FileWrite, AnExistingFileIsReplacedWholeAndKeepsItsPermissions)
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

TEST(FileWrite, ASymbolicLinkIsFollowedAndStays)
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

TEST(FileWrite, AFileWeMayWriteInAFolderWeMayNotIsRewrittenInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: runs as another user in a folder root owns";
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
    EXPECT_EQ(statusOf(folder / "b.png").st_size, off_t(pictureOf("linked").size()));
    EXPECT_TRUE(readFile(folder / "b.png") == pictureOf("linked"));
    EXPECT_EQ(statusOf(folder / "a.png").st_nlink, 2u);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.png", "b.png"}));
}

TEST(FileWrite, AReplacementKeepsOwnerGroupModeAclsAndAttributes)
{
    // Root rewrites users' files, in a folder whose default ACL a new file
    // would inherit: each file keeps exactly what it had.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: gives files to other users";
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
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: runs as two other users";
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
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: another user plants the link";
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
        Outcome outcome = runVelmora(args, {.workDir = fresh.path(), .pause = signalAtFirstWrite(signal)});
        EXPECT_EQ(outcome.status, 128 + signal) << "a new file, signal " << signal;
        EXPECT_TRUE(fresh.entries().empty()) << "a new file, signal " << signal;

        ScratchFolder existing;
        writeFile(existing / "qr.bmp", "old bytes");
        outcome = runVelmora(args, {.workDir = existing.path(), .pause = signalAtFirstWrite(signal)});
        EXPECT_EQ(outcome.status, 128 + signal) << "an existing file, signal " << signal;
        EXPECT_EQ(readFile(existing / "qr.bmp"), "old bytes") << signal;
        EXPECT_EQ(existing.entries(), std::vector<std::string>{"qr.bmp"}) << signal;

        // Rewritten in place, the file changes all at once, and the signal
        // waits for it.
        ScratchFolder linked;
        writeFile(linked / "qr.bmp", "old bytes");
        ASSERT_EQ(link((linked / "qr.bmp").c_str(), (linked / "other.bmp").c_str()), 0);
        outcome = runVelmora(args, {.workDir = linked.path(), .pause = signalAtFirstWrite(signal)});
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
        bool linked;   // rewritten in place
        bool dangling; // a symbolic link to a file not there yet
    } const cases[] = {{"new", false, false, false},
                       {"existing", true, false, false},
                       {"linked", true, true, false},
                       {"dangling link", false, false, true}};
    for (const Case& c : cases) {
        for (int round = 0; round < 5; ++round) {
            ScratchFolder folder;
            if (c.existing)
                writeFile(folder / "qr.png", "old bytes");
            if (c.linked) {
                ASSERT_EQ(link((folder / "qr.png").c_str(), (folder / "other.png").c_str()), 0);
            }
            if (c.dangling) {
                ASSERT_EQ(symlink("target.png", (folder / "qr.png").c_str()), 0);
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
            EXPECT_EQ(folder.entries().size(), c.linked || c.dangling ? 2u : 1u) << c.name;
        }
    }
}

TEST(FileWrite, ALockAnotherProcessHoldsDelaysAnInPlaceWriteAFewSecondsAtMost)
{
    // Any reader may take a lock, and a plain write waits for none.
    ScratchFolder folder;
    writeFile(folder / "qr.png", "old bytes");
    ASSERT_EQ(link((folder / "qr.png").c_str(), (folder / "other.png").c_str()), 0); // written in place
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int file = open((folder / "qr.png").c_str(), O_RDONLY);
        if (file < 0 || flock(file, LOCK_SH) != 0 || write(ready[1], "!", 1) != 1)
            _exit(1);
        sleep(60);
        _exit(0);
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);

    const Outcome outcome = runVelmora({"-d", "locked", "-f", "qr.png"}, {.workDir = folder.path()});
    EXPECT_EQ(waitpid(holder, nullptr, WNOHANG), 0) << "the write waited until the lock went";
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(scanPicture(folder / "other.png").bytes, "locked");
}

TEST(FileWrite, AnInterruptAtAnyStepLeavesTheOldFileOrTheWholePictureAndNothingElse)
{
    if (!canRunTraced())
        GTEST_SKIP() << "strace cannot trace here";
    const std::string picture = pictureOf("interrupted");
    // Calls a run may make on its way to the file: SIGTERM comes as the first
    // of them starts.
    const char* const calls[] = {"flock",   "fallocate", "pwrite64", "write",   "ftruncate",          "fchown",
                                 "fchmod", "fsetxattr", "ioctl",    "linkat", "renameat,renameat2"};
    struct Case {
        std::string name;
        bool existing;
        bool linked; // rewritten in place
    } const cases[] = {{"a new file", false, false}, {"an existing file", true, false}, {"a linked file", true, true}};
    for (const char* call : calls) {
        for (const Case& c : cases) {
            ScratchFolder folder;
            std::vector<std::string> expected = {"qr.png"};
            if (c.existing)
                writeFile(folder / "qr.png", "old bytes");
            if (c.linked) {
                ASSERT_EQ(link((folder / "qr.png").c_str(), (folder / "other.png").c_str()), 0);
                expected.insert(expected.begin(), "other.png");
            }
            const Outcome outcome = runTraced({"-e", std::string("inject=") + call + ":signal=SIGTERM"},
                                              {"-d", "interrupted", "-f", "qr.png"}, {.workDir = folder.path()});
            const std::string where = c.name + ", interrupted at " + call;
            EXPECT_TRUE(outcome.status == 0 || outcome.status == 128 + SIGTERM) << where << ": " << outcome.err;
            const std::string found = readFile(folder / "qr.png");
            if (!c.existing && !std::filesystem::exists(folder / "qr.png"))
                expected.clear();
            else
                EXPECT_TRUE(found == picture || (c.existing && found == "old bytes")) << where << ": " << found.size()
                                                                                      << " bytes";
            EXPECT_EQ(folder.entries(), expected) << where;
        }
    }
}

TEST(FileWrite, TwoRunsThroughADanglingLinkLeaveTheLinkAndTheLaterPicture)
{
    if (!canRunTraced())
        GTEST_SKIP() << "strace cannot trace here";
    // The later picture is the shorter one: no tail of the earlier may stay.
    const std::string earlier = pictureOf(std::string(200, 'e')), later = pictureOf("later");
    // The slow run opens the link, which creates the file it leads to, and is
    // held there while the other runs through; one slow run may not write
    // half its picture.
    for (const rlim_t limit : {RLIM_INFINITY, rlim_t(later.size() / 2)}) {
        ScratchFolder folder;
        ASSERT_EQ(symlink("target.png", (folder / "link.png").c_str()), 0);
        auto slow = std::async(std::launch::async, [&] {
            return runTraced({"-P", "link.png", "-e", "trace=openat", "-e", "inject=openat:delay_exit=2500000:when=1"},
                             {"-d", "later", "-f", "link.png"}, {.workDir = folder.path(), .fileSizeLimit = limit});
        });
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder / "target.png"); }));
        const Outcome quick = runVelmora({"-d", std::string(200, 'e'), "-f", "link.png"}, {.workDir = folder.path()});
        const Outcome late = slow.get();
        EXPECT_EQ(quick.status, 0) << quick.err;
        EXPECT_EQ(late.status, limit == RLIM_INFINITY ? 0 : 1) << late.err;
        EXPECT_TRUE(readFile(folder / "target.png") == (limit == RLIM_INFINITY ? later : earlier)) << limit;
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.png"));
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"link.png", "target.png"}));
    }
}

TEST(FileWrite, AFullDiskRewritesInPlaceWhatAPlainWriteWould)
{
    ScratchFolder folder;
    const PrivateMount filesystem("tmpfs", folder.path(), "tmpfs", 0, "size=4m,mode=0777");
    if (!filesystem.mounted())
        GTEST_SKIP() << filesystem.failure();
    // A 3 MB bitmap, then less room left than another copy needs.
    const std::vector<std::string> args = {"-w", "1000", "-f", "qr.bmp"};
    std::vector<std::string> first = {"-d", "first"}, second = {"-d", "second"};
    first.insert(first.end(), args.begin(), args.end());
    second.insert(second.end(), args.begin(), args.end());
    ASSERT_EQ(runVelmora(first, {.workDir = folder.path()}).status, 0);
    const ino_t inode = statusOf(folder / "qr.bmp").st_ino;
    struct statvfs room;
    ASSERT_EQ(statvfs(folder.path().c_str(), &room), 0);
    const int filler = open((folder / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(fallocate(filler, 0, 0, off_t(room.f_bavail * room.f_frsize) - (1 << 20)), 0);
    close(filler);

    const Outcome outcome = runVelmora(second, {.workDir = folder.path()});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(scanPicture(folder / "qr.bmp").bytes, "second");
    EXPECT_EQ(statusOf(folder / "qr.bmp").st_ino, inode);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"filler", "qr.bmp"}));
}

TEST(FileWrite, AFullDiskLeavesAFileRewrittenInPlaceAsItWas)
{
    // A small filesystem of the test's own, in a user and mount namespace
    // that any user may make where the kernel allows: a file with a second
    // name, rewritten in place with a picture that has no room, where a
    // plain write would fail too. Its room is claimed before it changes.
    if (!run("unshare -rm true 2>/dev/null"))
        GTEST_SKIP() << "this kernel does not let this user make a user and mount namespace";
    ScratchFolder mountPoint, results;
    ScratchFolder references;
    ASSERT_EQ(runVelmora({"-d", "old", "-w", "600", "-f", "qr.bmp"}, {.workDir = references.path()}).status, 0);
    const std::string old = readFile(references / "qr.bmp");
    // 1 MB of the 2 MB holds the old picture; the new one needs 3 MB.
    const std::string script = R"(mount -t tmpfs -o size=2m velmora "$1" && cd "$1" &&
        "$0" -d old -w 600 -f qr.bmp && ln qr.bmp other.bmp || exit 99
        "$0" -d new -w 1000 -f qr.bmp; echo $? > "$2/status"
        cp qr.bmp "$2/qr.bmp" && ls -A > "$2/entries")";
    const Outcome outcome =
        runVelmora({"-rm", "sh", "-c", script, velmoraProgram(), mountPoint.path(), results.path()},
                   {.program = "/usr/bin/unshare"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readFile(results / "status"), "1\n");
    EXPECT_EQ(outcome.err, "velmora: cannot write 'qr.bmp': " + std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_TRUE(readFile(results / "qr.bmp") == old) << "a file of " << readFile(results / "qr.bmp").size()
                                                      << " bytes";
    EXPECT_EQ(readFile(results / "entries"), "other.bmp\nqr.bmp\n");
}

TEST(FileWrite, AStreamThatFailsMidwayIsAFailureInEveryFormat)
{
    if (!canRunTraced())
        GTEST_SKIP() << "strace cannot trace here";
    // One write of the picture fails for want of room, as a full disk would
    // fail it for a moment. A stream drops what it held when a write fails,
    // so the writes after it may well succeed: a new file must not appear,
    // and an existing one holds the old bytes or, rewritten in place as
    // where a copy has no room, the whole picture; never a short one.
    struct Case {
        std::string name;
        int failedWrite; // of the picture's writes, from 1
    } const cases[] = {{"qr.png", 1}, {"qr.jpg", 1}, {"qr.bmp", 1}, {"qr.bmp", 3}, {"qr.bmp", 40}};
    for (const Case& c : cases) {
        ScratchFolder references;
        ASSERT_EQ(runVelmora({"-d", "short", "-w", "1000", "-f", c.name}, {.workDir = references.path()}).status, 0);
        const std::string picture = readFile(references / c.name);
        const std::vector<std::string> args = {"-d", "short", "-w", "1000", "-f", c.name};
        for (const bool existing : {false, true}) {
            // Which of the run's writes is the picture's first: the first to
            // the unnamed file, as a trial run shows (the sanitizers write
            // some of their own).
            ScratchFolder trial, folder;
            for (const ScratchFolder* where : {&trial, &folder}) {
                if (existing)
                    writeFile(*where / c.name, "old bytes");
            }
            const std::string log = trial / "trace";
            ASSERT_EQ(runTraced({"-o", log, "-e", "trace=openat,write"}, args, {.workDir = trial.path()}).status, 0);
            const int first = callNumber(readFile(log), "write", "", "O_TMPFILE");
            ASSERT_GT(first, 0);
            const Outcome outcome = runTraced(
                {"-e", "trace=write", "-e", "inject=write:error=ENOSPC:when=" + std::to_string(first + c.failedWrite - 1)},
                args, {.workDir = folder.path()});
            const std::string where = c.name + ", write " + std::to_string(c.failedWrite) +
                                      (existing ? ", an existing file" : ", a new file");
            if (existing && outcome.status == 0) {
                EXPECT_TRUE(readFile(folder / c.name) == picture) << where;
            } else {
                EXPECT_EQ(outcome.status, 1) << where;
                EXPECT_EQ(outcome.err,
                          "velmora: cannot write '" + c.name + "': " + std::string(std::strerror(ENOSPC)) + "\n")
                    << where;
                EXPECT_EQ(readFile(folder / c.name), existing ? "old bytes" : "") << where;
            }
            EXPECT_EQ(folder.entries(), existing ? std::vector<std::string>{c.name} : std::vector<std::string>{})
                << where;
        }
    }
}

TEST(FileWrite, AReplacementKeepsTheInodeFlags)
{
    ScratchFolder folder;
    writeFile(folder / "qr.png", "old bytes");
    const std::optional<int> flags = inodeFlags(folder / "qr.png");
    const int added = FS_NODUMP_FL | FS_NOATIME_FL;
    if (!flags || !setInodeFlags(folder / "qr.png", *flags | added))
        GTEST_SKIP() << "the test folder's filesystem keeps no inode flags";
    const ino_t inode = statusOf(folder / "qr.png").st_ino;
    const Outcome outcome = runVelmora({"-d", "flagged", "-f", "qr.png"}, {.workDir = folder.path()});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(scanPicture(folder / "qr.png").bytes, "flagged");
    EXPECT_NE(statusOf(folder / "qr.png").st_ino, inode) << "replaced, not rewritten in place";
    EXPECT_EQ(inodeFlags(folder / "qr.png"), *flags | added);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"qr.png"});
}

TEST(FileWrite, AFolderThatKeepsItsNamesIsWrittenInPlaceAndGetsNoNewName)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: makes a folder append-only or immutable";
    // The folder's owner may write and search it, but not read it.
    SharedProgram program;
    for (const int fixed : {FS_APPEND_FL, FS_IMMUTABLE_FL}) {
        for (const bool readable : {true, false}) {
            ScratchFolder folder;
            writeFile(folder / "qr.png", "old bytes");
            ASSERT_EQ(chown((folder / "qr.png").c_str(), someUser.uid, someUser.gid), 0);
            ASSERT_EQ(chown(folder.path().c_str(), someUser.uid, someUser.gid), 0);
            chmod(folder.path().c_str(), readable ? 0700 : 0300);
            const std::optional<int> flags = inodeFlags(folder.path());
            if (!flags || !setInodeFlags(folder.path(), *flags | fixed))
                GTEST_SKIP() << "the test folder's filesystem has no append-only or immutable folders";
            const Outcome outcome = runVelmora({"-d", "fixed", "-f", "qr.png"},
                                               {.workDir = folder.path(), .user = someUser, .program = program.path()});
            const std::vector<std::string> entries = folder.entries();
            ASSERT_TRUE(setInodeFlags(folder.path(), *flags));
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_EQ(scanPicture(folder / "qr.png").bytes, "fixed");
            EXPECT_EQ(entries, std::vector<std::string>{"qr.png"}) << fixed << (readable ? "" : ", unreadable");
        }
    }
}

TEST(FileWrite, ChangesTheOwnerMakesWhileTheAttributesAreTakenStay)
{
    if (!canRunTraced())
        GTEST_SKIP() << "strace cannot trace here";
    ScratchFolder folder;
    const std::string path = folder / "qr.png";
    writeNotedFile(path);
    // The run has looked at the original's status and listed its attribute
    // names' size when it is held a second, in the midst of taking them over,
    // while the owner changes the file. Once renamed, it is held again, before
    // its last look at the original: the new file must show the change already.
    TraceReader trace;
    std::vector<std::string> options = trace.options();
    options.insert(options.end(), {"-e", "trace=flistxattr,renameat,renameat2", "-e",
                                   "inject=flistxattr:delay_enter=1000000:when=2", "-e",
                                   "inject=renameat,renameat2:delay_exit=1000000"});
    auto run = std::async(std::launch::async, [&] {
        return runTraced(options, {"-d", "changed", "-f", "qr.png"}, {.workDir = folder.path()});
    });
    EXPECT_TRUE(trace.waitForLine("flistxattr("));
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_EQ(setxattr(path.c_str(), "user.note", "after", 5, 0), 0);
    const bool renamed = trace.waitForLine("rename");
    const struct stat atRename = statusOf(path);
    char note[8] = {};
    const ssize_t noteSize = getxattr(path.c_str(), "user.note", note, sizeof note);
    trace.drain();
    const Outcome outcome = run.get();

    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(renamed);
    EXPECT_EQ(atRename.st_mode & 07777, 0600u);
    EXPECT_EQ(noteSize, 5);
    EXPECT_STREQ(note, "after");
    EXPECT_EQ(scanPicture(path).bytes, "changed");
    EXPECT_EQ(statusOf(path).st_mode & 07777, 0600u);
}

TEST(FileWrite, ANameTakenAlreadyDoesNotStopAReplacement)
{
    if (!canRunTraced())
        GTEST_SKIP() << "strace cannot trace here";
    // Anyone may make names in a shared folder. The run's random temporary
    // name is made one that is there already: strace fills the randomness
    // it asks for with zeros, once.
    const std::string planted = ".velmora-AAAAAAAAAAAA";
    const std::string zeros(24, '0');
    // Which of the run's requests for randomness is the name's: the first
    // for 12 bytes (the C library asks for some of its own first).
    ScratchFolder trial;
    writeFile(trial / "qr.png", "old bytes");
    const std::string log = trial / "trace";
    ASSERT_EQ(runTraced({"-o", log, "-e", "trace=getrandom"}, {"-d", "planted", "-f", "qr.png"},
                        {.workDir = trial.path()})
                  .status,
              0);
    const int request = callNumber(readFile(log), "getrandom", ", 12, ");
    if (request == 0)
        GTEST_SKIP() << "the C library draws its randomness without a system call here (from the vDSO), "
                        "which strace cannot fill";

    ScratchFolder folder;
    chmod(folder.path().c_str(), 01777);
    writeFile(folder / "qr.png", "old bytes");
    ASSERT_EQ(symlink("nowhere", (folder / planted).c_str()), 0);
    const ino_t inode = statusOf(folder / "qr.png").st_ino;
    const Outcome outcome =
        runTraced({"-e", "inject=getrandom:poke_exit=@arg1=" + zeros + ":when=" + std::to_string(request)},
                  {"-d", "planted", "-f", "qr.png"}, {.workDir = folder.path()});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(scanPicture(folder / "qr.png").bytes, "planted");
    EXPECT_NE(statusOf(folder / "qr.png").st_ino, inode) << "replaced, not rewritten in place";
    EXPECT_TRUE(std::filesystem::is_symlink(folder / planted));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{planted, "qr.png"}));
}

TEST(FileWrite, ALeaseOnTheFileIsWaitedForAsAPlainOpenWaits)
{
    // Samba's oplocks are leases: their holder is told to let go, and a
    // plain open waits until it has.
    ScratchFolder folder;
    const std::string path = folder / "qr.png";
    writeFile(path, "old bytes");
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        sigset_t io;
        sigemptyset(&io);
        sigaddset(&io, SIGIO);
        sigprocmask(SIG_BLOCK, &io, nullptr);
        const int file = open(path.c_str(), O_RDONLY);
        const char granted = file >= 0 && fcntl(file, F_SETLEASE, F_RDLCK) == 0 ? 'y' : 'n';
        if (write(ready[1], &granted, 1) != 1 || granted != 'y')
            _exit(1);
        int signal = 0;
        sigwait(&io, &signal); // the lease is to be broken
        fcntl(file, F_SETLEASE, F_UNLCK);
        _exit(0);
    }
    close(ready[1]);
    char granted = 'n';
    EXPECT_EQ(read(ready[0], &granted, 1), 1);
    close(ready[0]);
    if (granted != 'y') {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
        GTEST_SKIP() << "no file leases here (fs.leases-enable)";
    }

    const Outcome outcome = runVelmora({"-d", "leased", "-f", "qr.png"}, {.workDir = folder.path()});
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(scanPicture(path).bytes, "leased");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"qr.png"});
}

TEST(FileWrite, ChangesMadeJustBeforeTheRenameAreHonoured)
{
    if (!canRunTraced())
        GTEST_SKIP() << "strace cannot trace here";
    // The copy's temporary name appears, and the run is held a second right
    // there, after its last look at the original and before the rename.
    struct Case {
        std::string name;
        std::function<void(const std::string& path)> change;
        std::function<void(const ScratchFolder& folder)> check;
    } const cases[] = {
        {"mode", [](const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0600), 0); },
         [](const ScratchFolder& folder) { EXPECT_EQ(statusOf(folder / "qr.png").st_mode & 07777, 0600u); }},
        {"attribute",
         [](const std::string& path) { ASSERT_EQ(setxattr(path.c_str(), "user.note", "after", 5, 0), 0); },
         [](const ScratchFolder& folder) {
             char note[8] = {};
             EXPECT_EQ(getxattr((folder / "qr.png").c_str(), "user.note", note, sizeof note), 5);
             EXPECT_STREQ(note, "after");
         }},
        {"owner", [](const std::string& path) { ASSERT_EQ(chown(path.c_str(), someUser.uid, someUser.gid), 0); },
         [](const ScratchFolder& folder) { EXPECT_EQ(statusOf(folder / "qr.png").st_uid, someUser.uid); }},
        {"hard link",
         [](const std::string& path) {
             ASSERT_EQ(link(path.c_str(), (std::filesystem::path(path).parent_path() / "other.png").c_str()), 0);
         },
         [](const ScratchFolder& folder) {
             EXPECT_EQ(scanPicture(folder / "other.png").bytes, "late");
             EXPECT_TRUE(readFile(folder / "other.png") == readFile(folder / "qr.png"));
         }},
    };
    for (const Case& c : cases) {
        if (c.name == "owner" && geteuid() != 0)
            continue; // only root gives a file away
        ScratchFolder folder;
        const std::string path = folder / "qr.png";
        writeNotedFile(path);
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(inotify_add_watch(watch, folder.path().c_str(), IN_CREATE), 0);
        auto run = std::async(std::launch::async, [&] {
            return runTraced({"-e", "trace=linkat", "-e", "inject=linkat:delay_exit=1000000"},
                             {"-d", "late", "-f", "qr.png"}, {.workDir = folder.path()});
        });
        EXPECT_TRUE(nextEntry(watch, ".velmora-")) << c.name;
        close(watch);
        c.change(path);
        const Outcome outcome = run.get();
        EXPECT_EQ(outcome.status, 0) << c.name << ": " << outcome.err;
        EXPECT_EQ(scanPicture(path).bytes, "late") << c.name;
        c.check(folder);
        const std::vector<std::string> names = folder.entries();
        EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string& name) {
            return name.rfind(".velmora-", 0) == 0;
        })) << c.name;
    }
}

TEST(FileWrite, ARewriteDropsThePrivilegesAPlainWriteDrops)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: sets capabilities and runs as another user";
    SharedProgram program;
    ScratchFolder folder;
    // Each file beside a twin that a plain write by the same user rewrites:
    // the kernel decides what goes.
    struct Case {
        std::string name;
        std::optional<Identity> writer; // the file's owner too; root where none
        mode_t mode;
        bool capabilities;
    } const cases[] = {
        {"setuid", someUser, 04755, false},
        {"setgid-exec", someUser, 02775, false},
        {"setgid-noexec", someUser, 02745, false},
        {"setuid-root", std::nullopt, 04755, false},
        {"caps-root", std::nullopt, 0755, true},
        {"caps-user", someUser, 0755, true},
    };
    for (const Case& c : cases) {
        const std::string path = folder / (c.name + ".png"), twin = folder / (c.name + "-plain.png");
        for (const std::string& file : {path, twin}) {
            writeFile(file, "old bytes");
            if (c.writer) {
                ASSERT_EQ(chown(file.c_str(), c.writer->uid, c.writer->gid), 0);
            }
            ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
            if (c.capabilities && setxattr(file.c_str(), "security.capability", capabilitySet.data(),
                                           capabilitySet.size(), 0) != 0)
                GTEST_SKIP() << "the test folder's filesystem keeps no capabilities";
        }
        const auto plainWrite = [&] {
            const int file = open(twin.c_str(), O_WRONLY | O_TRUNC);
            return file >= 0 && write(file, "new", 3) == 3 && close(file) == 0;
        };
        ASSERT_TRUE(c.writer ? runAs(*c.writer, plainWrite) : plainWrite()) << c.name;

        const Outcome outcome = runVelmora({"-d", c.name, "-f", path}, {.user = c.writer, .program = program.path()});
        EXPECT_EQ(outcome.status, 0) << c.name << ": " << outcome.err;
        EXPECT_EQ(scanPicture(path).bytes, c.name);
        EXPECT_EQ(statusOf(path).st_mode & 07777, statusOf(twin).st_mode & 07777) << c.name;
        EXPECT_EQ(hasAttribute(path, "security.capability"), hasAttribute(twin, "security.capability")) << c.name;
    }
}

TEST(FileWrite, NoSignalBetweenLinkAndRenameLeavesATemporaryName)
{
    if (!canRunTraced())
        GTEST_SKIP() << "strace cannot trace here";
    const std::string picture = pictureOf("signalled");
    // Signals whose default ends the process, sent as the copy is linked
    // under its temporary name: they wait until it has the file's name.
    for (const char* signal : {"SIGUSR1", "SIGUSR2", "SIGALRM", "SIGPROF"}) {
        for (const bool existing : {true, false}) {
            ScratchFolder folder;
            const std::string path = folder / "qr.png";
            std::vector<std::string> options;
            if (existing)
                writeFile(path, "old bytes");
            else
                options = withoutUnnamedFiles(folder.path(), path);
            options.insert(options.end(), {"-e", std::string("inject=linkat:signal=") + signal});
            const Outcome outcome = runTraced(options, {"-d", "signalled", "-f", path});
            const std::string where = std::string(existing ? "an existing file" : "a new file without unnamed files") +
                                      ", " + signal;
            EXPECT_GT(outcome.status, 128) << where << ": " << outcome.err;
            EXPECT_TRUE(readFile(path) == picture) << where;
            EXPECT_EQ(folder.entries(), std::vector<std::string>{"qr.png"}) << where;
        }
    }
}

TEST(FileWrite, WithoutUnnamedFilesAFailedRunNeverRemovesAnotherProgramsFile)
{
    if (!canRunTraced())
        GTEST_SKIP() << "strace cannot trace here";
    // The run's file outgrows the file-size limit; as it cleans up, it is
    // held before it removes what it made, and meanwhile another program
    // renames its own file onto the name.
    ScratchFolder folder;
    const std::string path = folder / "qr.png";
    writeFile(folder / "theirs.tmp", "their file");
    TraceReader trace;
    std::vector<std::string> options = trace.options();
    const std::vector<std::string> noUnnamed = withoutUnnamedFiles(folder.path(), path);
    options.insert(options.end(), noUnnamed.begin(), noUnnamed.end());
    options.insert(options.end(), {"-e", "trace=openat,newfstatat,unlinkat", "-e", "inject=unlinkat:delay_enter=1000000"});
    auto run = std::async(std::launch::async, [&] {
        return runTraced(options, {"-d", "failed", "-f", path}, {.fileSizeLimit = 100});
    });
    // Its exclusive create, then its look at what it created before removing it.
    EXPECT_TRUE(trace.waitForLine("openat(", "O_EXCL"));
    EXPECT_TRUE(trace.waitForLine("newfstatat(", "AT_SYMLINK_NOFOLLOW"));
    ASSERT_EQ(rename((folder / "theirs.tmp").c_str(), path.c_str()), 0);
    trace.drain();
    const Outcome outcome = run.get();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(readFile(path), "their file");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"qr.png"});
}

TEST(FileWrite, WithoutUnnamedFilesAnInterruptNeverRemovesAnotherProgramsFile)
{
    if (!canRunTraced())
        GTEST_SKIP() << "strace cannot trace here";
    // The run is held right after it creates its temporary file, while
    // another program renames its own file onto that name; then SIGTERM
    // comes, held back until the run has armed its clean-up. Where its
    // calls fall is counted in trial runs of the same kind.
    const std::vector<std::string> args = {"-d", "first", "-f", "qr.png"};
    ScratchFolder trial;
    const std::string log = trial / "trace";
    ASSERT_EQ(runTraced({"-o", log, "-e", "trace=openat"}, args, {.workDir = trial.path()}).status, 0);
    const int unnamed = callNumber(readFile(log), "openat", "O_TMPFILE");
    ASSERT_GT(unnamed, 0);
    const std::string noUnnamed = "inject=openat:error=EOPNOTSUPP:when=" + std::to_string(unnamed);
    ScratchFolder named;
    ASSERT_EQ(runTraced({"-o", log, "-e", "trace=openat,fstat,newfstatat", "-e", noUnnamed}, args,
                        {.workDir = named.path()})
                  .status,
              0);
    // The look at the file just created.
    const std::optional<NamedCall> created = firstCallAfter(readFile(log), {"fstat", "newfstatat"}, "O_EXCL");
    ASSERT_TRUE(created);

    ScratchFolder folder;
    writeFile(folder / "theirs.tmp", "their file");
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, folder.path().c_str(), IN_CREATE), 0);
    const std::vector<std::string> options = {
        "-e", noUnnamed, "-e",
        "inject=" + created->name + ":delay_exit=1000000:signal=SIGTERM:when=" + std::to_string(created->number)};
    auto run = std::async(std::launch::async, [&] { return runTraced(options, args, {.workDir = folder.path()}); });
    const std::optional<std::string> temporary = nextEntry(watch, ".velmora-");
    close(watch);
    ASSERT_TRUE(temporary);
    ASSERT_EQ(rename((folder / "theirs.tmp").c_str(), (folder / *temporary).c_str()), 0);
    const Outcome outcome = run.get();
    EXPECT_EQ(outcome.status, 128 + SIGTERM) << outcome.err;
    EXPECT_EQ(readFile(folder / *temporary), "their file");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{*temporary});
}

TEST(FileWrite, WithoutUnnamedFilesANewFileGetsItsNameOnlyWhole)
{
    if (!canRunTraced())
        GTEST_SKIP() << "strace cannot trace here";
    // The run writes under a temporary name and is held as it is about to
    // give the file its name, while another run writes the name; it then
    // finds the name taken, and is interrupted as it removes its own.
    ScratchFolder folder;
    const std::string path = folder / "qr.png";
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, folder.path().c_str(), IN_CREATE), 0);
    std::vector<std::string> options = withoutUnnamedFiles(folder.path(), path);
    options.insert(options.end(),
                   {"-e", "inject=linkat:delay_enter=1000000", "-e", "inject=unlinkat:signal=SIGTERM"});
    auto first = std::async(std::launch::async, [&] { return runTraced(options, {"-d", "first", "-f", path}); });
    EXPECT_TRUE(nextEntry(watch, ".velmora-"));
    close(watch);
    EXPECT_FALSE(std::filesystem::exists(path)) << "the name leads to a file being written";
    const Outcome second = runVelmora({"-d", "second", "-f", path});
    EXPECT_EQ(first.get().status, 128 + SIGTERM);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(scanPicture(path).bytes, "second");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"qr.png"});
}

TEST(FileWrite, LockWaitsOfAllTriesTogetherEndWithinAFewSeconds)
{
    // Another program puts a new file under the name again and again, each
    // with a second link (so written in place) and locked by a reader: every
    // try of the run finds a locked file that the name no longer leads to.
    ScratchFolder folder;
    std::vector<int> held;
    int made = 0;
    const auto swap = [&] {
        const std::string name = folder / ("new-" + std::to_string(made++));
        writeFile(name, "old bytes");
        const int file = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        const bool ready = link(name.c_str(), (name + "-link").c_str()) == 0 && flock(file, LOCK_SH) == 0 &&
                           rename(name.c_str(), (folder / "qr.png").c_str()) == 0;
        held.push_back(file);
        return ready;
    };
    ASSERT_TRUE(swap());
    std::atomic<bool> done = false;
    std::thread swapper([&] {
        while (!done && swap()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the other program's pace
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = runVelmora({"-d", "swapped", "-f", "qr.png"}, {.workDir = folder.path()});
    const auto waited = std::chrono::steady_clock::now() - start;
    done = true;
    swapper.join();
    for (const int file : held)
        close(file);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The README names 3 seconds; one try alone used to wait that long.
    EXPECT_LT(waited, std::chrono::seconds(8));
}

TEST(FileWrite, ANewFileIsWrittenWithNoMoreDescriptorsThanAPlainWriteNeeds)
{
    // The three standard streams, the new file, and the folder where the
    // name has one.
    struct Case {
        std::string name;
        bool inFolder;
        int descriptors;
    } const cases[] = {{"qr.png", false, 4}, {"qr.jpg", false, 4}, {"qr.png", true, 5}};
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers check memory through a pipe of their own.
    constexpr int sanitizerDescriptors = 2;
#else
    constexpr int sanitizerDescriptors = 0;
#endif
    for (const Case& c : cases) {
        ScratchFolder folder;
        const std::string name = c.inFolder ? folder / c.name : c.name;
        const std::string limit = std::to_string(c.descriptors + sanitizerDescriptors);
        const Outcome outcome =
            runVelmora({"--nofile=" + limit, velmoraProgram(), "-d", "few", "-f", name},
                       {.workDir = folder.path(), .program = "/usr/bin/prlimit"});
        EXPECT_EQ(outcome.status, 0) << name << ": " << outcome.err;
        EXPECT_EQ(scanPicture(folder / c.name).bytes, "few") << name;
        EXPECT_EQ(folder.entries(), std::vector<std::string>{c.name});
    }
}

TEST(FileWrite, AFolderRemovedMeanwhileGivesTheReasonAPlainCreateGets)
{
    // What a plain create says in a removed folder here.
    ScratchFolder scratch;
    const std::string gone = scratch / "gone";
    ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
    const int folder = open(gone.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    ASSERT_LT(openat(folder, "qr.png", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), 0);
    const std::string reason = std::strerror(errno);
    close(folder);

    ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
    // The shell removes the folder it is in, then runs velmora there.
    const Outcome outcome = runVelmora({"-c", "rmdir \"$PWD\" && exec \"$0\" -d gone -f qr.png", velmoraProgram()},
                                       {.workDir = gone, .program = "/bin/sh"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "velmora: cannot write 'qr.png': " + reason + "\n");
}

TEST(FileWrite, AFileMovedAwayMeanwhileGetsThePictureAndTheFileNowAtItsNameStays)
{
    if (!canTraceChildren())
        GTEST_SKIP() << "ptrace is not allowed here";
    // While the run replaces pic.png, another program moves it away (as a
    // backup rotation does) and writes a file of its own at the name. A plain
    // write writes into the file it opened, now moved.png; the other
    // program's file stays. The run is held while that happens, as it
    // streams its picture into a file of the folder, or as it is about to
    // give the picture the name.
    const std::string picture = pictureOf("moved", "pic.png");
    struct Case {
        std::string moment;
        std::function<bool(const SystemCall&, const std::string& folder)> at;
    } const cases[] = {
        {"streaming",
         [](const SystemCall& call, const std::string& folder) {
             return writesToFile(call) && call.fileOf(0).rfind(folder + "/", 0) == 0;
         }},
        {"the rename", [](const SystemCall& call, const std::string&) { return renames(call); }},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        const std::string path = folder / "pic.png", moved = folder / "moved.png";
        writeFile(path, "old bytes");
        ino_t theirs = 0;
        const Pause rotation{[&](const SystemCall& call) { return c.at(call, folder.path()); },
                             [&](const SystemCall&) {
                                 ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
                                 writeFile(path, "their file");
                                 theirs = statusOf(path).st_ino;
                             }};
        const Outcome outcome =
            runVelmora({"-d", "moved", "-f", "pic.png"}, {.workDir = folder.path(), .pause = rotation});
        EXPECT_EQ(outcome.status, 0) << c.moment << ": " << outcome.err;
        ASSERT_NE(theirs, 0u) << c.moment << ": the run was never held";
        const std::string atName = readFile(path);
        EXPECT_TRUE(atName == "their file")
            << c.moment << ": " << (atName == picture ? "the run's picture" : std::to_string(atName.size()) + " bytes");
        EXPECT_EQ(statusOf(path).st_ino, theirs) << c.moment;
        EXPECT_TRUE(readFile(moved) == picture) << c.moment << ": " << readFile(moved).size() << " bytes";
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"moved.png", "pic.png"})) << c.moment;
    }
}

TEST(FileWrite, WithoutUnnamedFilesEverySignalThatEndsARunLeavesNoTemporaryName)
{
    if (!canTraceChildren())
        GTEST_SKIP() << "ptrace is not allowed here";
    ScratchFolder folder;
    expectSignalsWhileStreamingLeaveNoTemporaryName(folder.path(), true);
}

TEST(FileWrite, OnBindfsEverySignalThatEndsARunLeavesNoTemporaryName)
{
    // A FUSE filesystem, which has no unnamed files of its own.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: mounts bindfs";
    if (!canTraceChildren())
        GTEST_SKIP() << "ptrace is not allowed here";
    LoopFilesystem filesystem({"bindfs"});
    if (!filesystem.mounted())
        GTEST_SKIP() << filesystem.failure();
    expectSignalsWhileStreamingLeaveNoTemporaryName(filesystem.path(), false);
}

TEST(FileWrite, WhereReplacingAndThenWritingInPlaceFailTheReasonIsAPlainWrites)
{
    if (!canRunTraced())
        GTEST_SKIP() << "strace cannot trace here";
    // Without unnamed files an existing file cannot be replaced whole; its
    // rewrite in place is then refused its room, as by a quota. The run
    // fails for that reason, the one a plain write would give, and the old
    // file stays as it was.
    ScratchFolder folder;
    const std::string old = pictureOf("old");
    writeFile(folder / "qr.png", old);
    const Outcome outcome = runTraced({"-e", "inject=fallocate:error=EDQUOT"}, {"-d", "new", "-f", "qr.png"},
                                      {.workDir = folder.path(), .withoutUnnamedFiles = true});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(std::strerror(EDQUOT)), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find(std::strerror(EOPNOTSUPP)), std::string::npos) << outcome.err;
    EXPECT_TRUE(readFile(folder / "qr.png") == old);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"qr.png"});
}

TEST(FileWrite, WithoutRoomForATemporaryNameANewFileIsCreatedAsAPlainWriteCreatesIt)
{
    if (!canRunTraced())
        GTEST_SKIP() << "strace cannot trace here";
    // No unnamed files, and the create of the temporary name fails for want
    // of room, as in a FAT root folder with room for one short name alone:
    // the file is created under its own name. Which of the run's opens is
    // the temporary name's, a trial run shows.
    const std::vector<std::string> args = {"-d", "no room", "-f", "qr.png"};
    const std::string picture = pictureOf("no room");
    ScratchFolder trial;
    const std::string log = trial / "trace";
    ASSERT_EQ(runTraced({"-o", log, "-e", "trace=openat"}, args, {.workDir = trial.path(), .withoutUnnamedFiles = true})
                  .status,
              0);
    const int temporary = callNumber(readFile(log), "openat", ".velmora-");
    ASSERT_GT(temporary, 0);
    const std::string noRoom = "inject=openat:error=ENOSPC:when=" + std::to_string(temporary);

    ScratchFolder folder;
    Outcome outcome = runTraced({"-e", noRoom}, args, {.workDir = folder.path(), .withoutUnnamedFiles = true});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(readFile(folder / "qr.png") == picture);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"qr.png"});

    // Where its own name cannot be made either (the folder was closed to
    // the user meanwhile, while the run is held after the failed create;
    // root runs it as another user), the reason is the one a plain create
    // gets there, not the temporary name's.
    SharedProgram program;
    ScratchFolder closed;
    const std::optional<Identity> user = geteuid() == 0 ? std::optional(someUser) : std::nullopt;
    TraceReader trace;
    std::vector<std::string> options = trace.options();
    options.insert(options.end(), {"-e", "trace=openat", "-e", noRoom + ":delay_exit=1000000"});
    auto run = std::async(std::launch::async, [&] {
        return runTraced(options, args,
                         {.workDir = closed.path(), .user = user, .program = program.path(), .withoutUnnamedFiles = true});
    });
    EXPECT_TRUE(trace.waitForLine("openat(", ".velmora-"));
    ASSERT_EQ(chmod(closed.path().c_str(), 0555), 0);
    trace.drain();
    outcome = run.get();
    const auto plainCreateIsRefused = [&] {
        return open((closed / "qr.png").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666) < 0 &&
               errno == EACCES;
    };
    EXPECT_TRUE(user ? runAs(*user, plainCreateIsRefused) : plainCreateIsRefused());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "velmora: cannot write 'qr.png': " + std::string(std::strerror(EACCES)) + "\n");
    EXPECT_TRUE(closed.entries().empty());
}

TEST(FileWrite, ANewFileIsWrittenStraightInTheRootFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: only root may make a file in /";
    // A name unlike any other: the scratch folder's own random one.
    ScratchFolder scratch;
    const std::string path = "/" + std::filesystem::path(scratch.path()).filename().string() + ".png";
    ASSERT_FALSE(std::filesystem::exists(path));
    struct Removal {
        const std::string& path;
        ~Removal() { std::filesystem::remove(path); }
    } const removal{path};
    const Outcome outcome = runVelmora({"-d", "in the root", "-f", path});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(scanPicture(path).bytes, "in the root");
}
