#include "run_program.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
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

// Follows the traced child from one system call to the next until it enters
// write() or pwrite() on a descriptor above the standard streams, then sends
// it `signal` and lets it go on untraced.
void signalAtFirstWrite(pid_t child, int signal)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return;
    ptrace(PTRACE_SETOPTIONS, child, 0, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    bool entering = true;
    int pass = 0; // a signal to hand on to the child
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, 0, pass) != 0 || waitpid(child, &status, 0) != child ||
            !WIFSTOPPED(status))
            return;
        pass = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            // The stop of the start and the SIGTRAP after execve are ptrace's own.
            if (WSTOPSIG(status) != SIGTRAP && WSTOPSIG(status) != SIGSTOP)
                pass = WSTOPSIG(status);
            continue;
        }
        const bool entered = entering;
        entering = !entering;
#if defined(__x86_64__)
        user_regs_struct registers;
        if (!entered || ptrace(PTRACE_GETREGS, child, 0, &registers) != 0)
            continue;
        const bool write = registers.orig_rax == SYS_write || registers.orig_rax == SYS_pwrite64;
        if (write && registers.rdi > 2) {
            kill(child, signal);
            ptrace(PTRACE_DETACH, child, 0, 0);
            return;
        }
#else
        (void)entered;
#endif
    }
}

} // namespace

std::string velmoraProgram()
{
    return VELMORA_BINARY;
}

bool runAs(Identity who, const std::function<bool()>& step)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(becomeUser(who) && step() ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool canTraceChildren()
{
#if defined(__x86_64__)
    const pid_t child = fork();
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, 0, 0) == 0)
            raise(SIGSTOP);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const bool stopped = WIFSTOPPED(status);
    if (stopped) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    return stopped;
#else
    return false;
#endif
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

    char outPath[] = "/tmp/velmora-out-XXXXXX";
    char errPath[] = "/tmp/velmora-err-XXXXXX";
    const int out = mkstemp(outPath);
    const int err = mkstemp(errPath);
    if (out < 0 || err < 0)
        throw std::runtime_error("cannot capture output");

    const pid_t child = fork();
    if (child == 0) {
        if (options.standardOutput == Stdout::Captured)
            dup2(out, STDOUT_FILENO);
        else if (options.standardOutput == Stdout::Full)
            dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
        else
            close(STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (chdir(options.workDir.c_str()) != 0)
            _exit(125);
        const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        if (options.user && getuid() == 0 && !becomeUser(*options.user))
            _exit(126);
        if (options.signalAtFirstWrite && (ptrace(PTRACE_TRACEME, 0, 0, 0) != 0 || raise(SIGSTOP) != 0))
            _exit(125);
        execve(options.program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (options.signalAtFirstWrite)
        signalAtFirstWrite(child, options.signalAtFirstWrite);
    int status = 0;
    waitpid(child, &status, 0);
    close(out);
    close(err);

    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = readFile(outPath);
    outcome.err = readFile(errPath);
    unlink(outPath);
    unlink(errPath);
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
    std::ofstream(path, std::ios::binary) << bytes;
}

ScratchFolder::ScratchFolder()
{
    char pattern[] = "/tmp/velmora-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
    chmod(path_.c_str(), 0777); // reachable when a test drops root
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
