#include "run_program.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sstream>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool isLocaleVariable(const std::string& entry)
{
    for (const char* name : {"LC_", "LANG=", "LANGUAGE=", "LOCPATH="}) {
        if (entry.rfind(name, 0) == 0)
            return true;
    }
    return false;
}

bool becomeUser(Identity who)
{
    return setgroups(0, nullptr) == 0 && setgid(who.gid) == 0 && setuid(who.uid) == 0;
}

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

pid_t waitFor(pid_t child, int& status)
{
    pid_t waited;
    while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    return waited;
}

// What a child could not do before it ran the program, sent to the parent
// through a pipe that closes unread once the program starts.
struct ChildFailure {
    const char* step; // a literal: the child shares the parent's memory layout
    int error;
};

[[noreturn]] void failInChild(int report, const char* step)
{
    const ChildFailure failure{step, errno};
    // The pipe holds far more than one report, so the write is whole or fails.
    if (write(report, &failure, sizeof failure) < 0) {
    }
    _exit(127);
}

// Follows the traced child from one system call to the next until it enters
// one that `pause.at` picks, runs `pause.meanwhile` there, and lets the child
// go on untraced. True when the child ended first, its status in `status`.
// Where tracing fails, the child is killed.
bool pauseAt(pid_t child, const Pause& pause, int& status)
{
    const auto giveUp = [child](const std::string& what) {
        const int error = errno;
        kill(child, SIGKILL);
        errno = error;
        fail(what);
    };
    if (waitFor(child, status) != child)
        giveUp("cannot wait for the traced program");
    if (!WIFSTOPPED(status))
        return true;
    if (ptrace(PTRACE_SETOPTIONS, child, 0, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
        giveUp("cannot set the tracing options");
    int pass = 0; // a signal to hand on to the child
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, 0, pass) != 0)
            giveUp("cannot let the traced program go on");
        if (waitFor(child, status) != child)
            giveUp("cannot wait for the traced program");
        if (!WIFSTOPPED(status))
            return true;
        pass = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            // The stop of the start and the SIGTRAP after execve are ptrace's own.
            if (WSTOPSIG(status) != SIGTRAP && WSTOPSIG(status) != SIGSTOP)
                pass = WSTOPSIG(status);
            continue;
        }
        // The kernel's own account of the stop, the same on every architecture.
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0)
            giveUp("cannot read the traced program's system call");
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;
        SystemCall call{child, long(info.entry.nr), {}};
        std::copy(std::begin(info.entry.args), std::end(info.entry.args), call.arguments.begin());
        if (!pause.at(call))
            continue;
        try {
            pause.meanwhile(call);
        } catch (...) {
            kill(child, SIGKILL);
            throw;
        }
        if (ptrace(PTRACE_DETACH, child, 0, 0) != 0)
            giveUp("cannot stop tracing the program");
        return false;
    }
}

// Every signal's action the default, but for `ignored`, and none blocked:
// what the test itself inherited (a signal ignored by the shell or ctest
// that started it) is not the program's. Only calls a forked child of a
// threaded process may make.
bool startWithSignals(const std::vector<int>& ignored)
{
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        action.sa_handler = std::find(ignored.begin(), ignored.end(), signal) == ignored.end() ? SIG_DFL : SIG_IGN;
        // SIGKILL, SIGSTOP and the C library's own real-time signals refuse.
        if (sigaction(signal, &action, nullptr) != 0 && action.sa_handler == SIG_IGN)
            return false;
    }
    sigset_t none;
    sigemptyset(&none);
    return sigprocmask(SIG_SETMASK, &none, nullptr) == 0;
}

// Has the kernel fail every openat() of an unnamed file with EOPNOTSUPP in
// this process and those it starts. The C library opens through openat()
// alone. The flags are an int, the low half of the argument, which comes
// first on the little-endian machines the project builds for.
bool refuseUnnamedFiles()
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, O_TMPFILE),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, O_TMPFILE, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
    };
    const sock_fprog filter{std::size(program), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// A file in memory for one of the program's standard streams: no name to
// remove, and close-on-exec, so the program holds only its own copy of it.
class Capture {
public:
    Capture()
    {
        descriptor_ = memfd_create("velmora-capture", MFD_CLOEXEC);
        if (descriptor_ < 0)
            fail("cannot make a file to capture output");
    }
    ~Capture() { close(descriptor_); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    int descriptor() const { return descriptor_; }
    std::string bytes() const
    {
        std::string bytes;
        char block[65536];
        for (off_t offset = 0;;) {
            const ssize_t got = pread(descriptor_, block, sizeof block, offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                fail("cannot read captured output");
            if (got == 0)
                return bytes;
            bytes.append(block, size_t(got));
            offset += got;
        }
    }

private:
    int descriptor_ = -1;
};

} // namespace

std::string SystemCall::fileOf(int index) const
{
    std::error_code unreadable;
    const std::filesystem::path link =
        "/proc/" + std::to_string(program) + "/fd/" + std::to_string(std::int64_t(arguments.at(size_t(index))));
    return std::filesystem::read_symlink(link, unreadable).string();
}

bool renames(const SystemCall& call)
{
#ifdef SYS_rename
    if (call.number == SYS_rename)
        return true;
#endif
    return call.number == SYS_renameat || call.number == SYS_renameat2;
}

Pause signalAtFirstWrite(int signal)
{
    return {[](const SystemCall& call) {
                return (call.number == SYS_write || call.number == SYS_pwrite64) && call.arguments[0] > 2;
            },
            [signal](const SystemCall& call) {
                if (kill(call.program, signal) != 0)
                    fail("cannot signal the traced program");
            }};
}

std::string velmoraProgram()
{
    return VELMORA_BINARY;
}

bool runAs(Identity who, const std::function<bool()>& step)
{
    const pid_t child = fork();
    if (child < 0)
        fail("cannot fork");
    if (child == 0) {
        bool done = false;
        try {
            done = becomeUser(who) && step();
        } catch (...) {
        }
        _exit(done ? 0 : 1);
    }
    int status = 0;
    if (waitFor(child, status) != child)
        fail("cannot wait for the child");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool canTraceChildren()
{
    const pid_t child = fork();
    if (child < 0)
        fail("cannot fork");
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, 0, 0) == 0)
            raise(SIGSTOP);
        _exit(0);
    }
    int status = 0;
    if (waitFor(child, status) != child)
        fail("cannot wait for the child");
    const bool stopped = WIFSTOPPED(status);
    if (stopped && (kill(child, SIGKILL) != 0 || waitFor(child, status) != child))
        fail("cannot end the traced child");
    return stopped;
}

Outcome runVelmora(const std::vector<std::string>& args, const RunOptions& options)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (!isLocaleVariable(*entry))
            environment.emplace_back(*entry);
    }
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());

    std::vector<std::string> arguments = {"velmora"};
    arguments.insert(arguments.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const Capture out;
    const Capture err;
    const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        fail("cannot make a pipe");

    // Every descriptor this process opens is close-on-exec, so the program
    // starts with its three standard streams alone, also while other threads
    // start programs of their own.
    const pid_t child = fork();
    if (child < 0)
        fail("cannot fork");
    if (child == 0) {
        if (options.standardOutput == Stdout::Captured) {
            if (dup2(out.descriptor(), STDOUT_FILENO) < 0)
                failInChild(report[1], "send standard output to a file");
        } else if (options.standardOutput == Stdout::Full) {
            const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
            if (full < 0 || dup2(full, STDOUT_FILENO) < 0)
                failInChild(report[1], "send standard output to /dev/full");
        } else if (close(STDOUT_FILENO) != 0) {
            failInChild(report[1], "close standard output");
        }
        if (dup2(err.descriptor(), STDERR_FILENO) < 0)
            failInChild(report[1], "send standard error to a file");
        // And whatever the test itself inherited (from ctest, make, a shell).
        if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            failInChild(report[1], "mark the test's own descriptors close-on-exec");
        if (chdir(options.workDir.c_str()) != 0)
            failInChild(report[1], "change to the working folder");
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            failInChild(report[1], "set the file-size limit");
        if (options.user && getuid() == 0 && !becomeUser(*options.user))
            failInChild(report[1], "become the other user");
        if (!startWithSignals(options.ignoredSignals))
            failInChild(report[1], "set the signals' actions");
        if (options.withoutUnnamedFiles && !refuseUnnamedFiles())
            failInChild(report[1], "refuse unnamed files");
        if (options.pause && (ptrace(PTRACE_TRACEME, 0, 0, 0) != 0 || raise(SIGSTOP) != 0))
            failInChild(report[1], "be traced");
        execve(options.program.c_str(), argv.data(), envp.data());
        failInChild(report[1], "run the program");
    }
    close(report[1]);
    int status = 0;
    bool ended = false;
    std::exception_ptr tracing;
    if (options.pause) {
        try {
            ended = pauseAt(child, *options.pause, status);
        } catch (...) {
            tracing = std::current_exception();
        }
    }
    const pid_t waited = ended ? child : waitFor(child, status);
    const int waitError = errno;
    ChildFailure failure{};
    ssize_t reported;
    while ((reported = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (reported == ssize_t(sizeof failure)) {
        errno = failure.error;
        fail(std::string("the child could not ") + failure.step);
    }
    if (tracing)
        std::rethrow_exception(tracing);
    if (waited != child) {
        errno = waitError;
        fail("cannot wait for the program");
    }

    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = out.bytes();
    outcome.err = err.bytes();
    return outcome;
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    file.close();
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

ScratchFolder::ScratchFolder()
{
    char pattern[] = "/tmp/velmora-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
    if (chmod(path_.c_str(), 0777) != 0) // reachable when a test drops root
        fail("cannot open up " + path_);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
