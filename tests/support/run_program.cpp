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
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/mman.h>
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
// write() or pwrite() on a descriptor above the standard streams, then sends
// it `signal` and lets it go on untraced. True when the child ended first, its
// status in `status`. Where tracing fails, the child is killed.
bool signalAtFirstWrite(pid_t child, int signal, int& status)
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
        __ptrace_syscall_info call{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call) <= 0)
            giveUp("cannot read the traced program's system call");
        if (call.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;
        const bool write = call.entry.nr == SYS_write || call.entry.nr == SYS_pwrite64;
        if (write && call.entry.args[0] > 2) {
            if (kill(child, signal) != 0)
                giveUp("cannot signal the traced program");
            if (ptrace(PTRACE_DETACH, child, 0, 0) != 0)
                giveUp("cannot stop tracing the program");
            return false;
        }
    }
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
        if (options.signalAtFirstWrite && (ptrace(PTRACE_TRACEME, 0, 0, 0) != 0 || raise(SIGSTOP) != 0))
            failInChild(report[1], "be traced");
        execve(options.program.c_str(), argv.data(), envp.data());
        failInChild(report[1], "run the program");
    }
    close(report[1]);
    int status = 0;
    bool ended = false;
    std::exception_ptr tracing;
    if (options.signalAtFirstWrite) {
        try {
            ended = signalAtFirstWrite(child, options.signalAtFirstWrite, status);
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
