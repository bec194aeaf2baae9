#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

struct Outcome {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// The built program.
std::string velmoraProgram();

// A user and group that no account on a test machine has: a test that runs
// as root drops to them so that file permissions bite.
struct Identity {
    uid_t uid;
    gid_t gid;
};
constexpr Identity someUser{64101, 64101};
constexpr Identity otherUser{64102, 64102};

// Runs `step` in a child process that has become `who` (no supplementary
// groups); true when it returned true there (not when it threw).
bool runAs(Identity who, const std::function<bool()>& step);

// Where the program's standard output goes.
enum class Stdout {
    Captured, // into Outcome::out
    Full,     // /dev/full: every write fails with ENOSPC
    Closed,
};

// A system call the program is entering, as the kernel reports it.
struct SystemCall {
    pid_t program;
    long number; // SYS_...
    std::array<std::uint64_t, 6> arguments;
    // What the descriptor in argument `index` leads to, as /proc names it;
    // empty where it leads nowhere.
    std::string fileOf(int index) const;
};

// Holds the program as it enters the first system call that `at` picks,
// runs `meanwhile` there, then lets it go on untraced: another program's
// step, made at the one moment of a run where it matters.
struct Pause {
    std::function<bool(const SystemCall&)> at;
    std::function<void(const SystemCall&)> meanwhile;
};

// Whether the call renames a file, by any of the calls that do.
bool renames(const SystemCall& call);

// A pause that sends `signal` to the program as it starts writing its
// picture: its first write to a file other than the standard streams.
Pause signalAtFirstWrite(int signal);

struct RunOptions {
    std::string workDir = ".";
    std::vector<std::string> environment = {"LC_ALL=C.UTF-8"}; // replaces every locale variable
    rlim_t fileSizeLimit = RLIM_INFINITY;
    std::optional<Identity> user = std::nullopt; // run as this user instead, when root
    Stdout standardOutput = Stdout::Captured;
    std::string program = velmoraProgram();
    // Where ptrace allows; the pause never comes where the program ends
    // before that call.
    std::optional<Pause> pause = std::nullopt;
    // Every open of an unnamed file (O_TMPFILE) fails with EOPNOTSUPP, as on
    // a filesystem without them (FAT, exFAT, most FUSE ones), whatever the
    // folder; strace stays free to fail or delay other calls.
    bool withoutUnnamedFiles = false;
    // Ignored by the program from its start, as nohup ignores SIGHUP; every
    // other signal starts with its default action, and none blocked.
    std::vector<int> ignoredSignals = {};
};

// Whether this process may trace its children, as a pause needs.
bool canTraceChildren();

// Runs velmora (the built one unless told otherwise) with argv[0] "velmora"
// and the given arguments, and only its three standard streams open. Throws
// std::runtime_error, which ends the test, where the program could not be
// started as asked.
Outcome runVelmora(const std::vector<std::string>& args, const RunOptions& options = {});

// The file's bytes; empty where it cannot be read.
std::string readFile(const std::string& path);
// Throws std::runtime_error where the file cannot be written.
void writeFile(const std::string& path, const std::string& bytes);
// The names in a folder, sorted.
std::vector<std::string> entriesOf(const std::string& folder);

// A fresh folder, removed with everything in it at the end of the test.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> entries() const; // names, sorted

private:
    std::string path_;
};
