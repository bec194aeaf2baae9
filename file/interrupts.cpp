#include "interrupts.h"

#include <cassert>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The signals whose default action ends the process and that others send.
constexpr std::array<int, 10> interrupts = {SIGINT, SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1,
                                            SIGUSR2, SIGALRM, SIGPROF, SIGVTALRM, SIGXCPU};

// A signal handler reaches nothing but static storage, so what it is to
// remove is copied here before it is armed.
struct PendingRemoval {
    volatile sig_atomic_t inUse; // by one RemoveOnInterrupt at a time
    volatile sig_atomic_t armed;
    int folder;
    char name[PATH_MAX];
    dev_t device;
    ino_t inode;
};
PendingRemoval pending;

// Only async-signal-safe calls.
void removeAndEnd(int signal)
{
    struct stat found;
    if (pending.armed && fstatat(pending.folder, pending.name, &found, AT_SYMLINK_NOFOLLOW) == 0 &&
        found.st_dev == pending.device && found.st_ino == pending.inode)
        unlinkat(pending.folder, pending.name, 0);
    std::signal(signal, SIG_DFL);
    // Blocked while this handler runs; delivered, and fatal, once it returns.
    raise(signal);
}

} // namespace

RemoveOnInterrupt::RemoveOnInterrupt()
{
    static_assert(interrupts.size() == count);
    assert(!pending.inUse);
    pending.inUse = 1;
    pending.armed = 0;
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signal : interrupts)
        sigaddset(&action.sa_mask, signal);
    for (size_t i = 0; i < interrupts.size(); ++i) {
        if (sigaction(interrupts[i], nullptr, &previous_[i]) != 0 || previous_[i].sa_handler != SIG_DFL)
            continue;
        installed_[i] = sigaction(interrupts[i], &action, nullptr) == 0;
    }
}

void RemoveOnInterrupt::arm(int folder, const std::string& name, const struct stat& status)
{
    [[maybe_unused]] sigset_t held;
    assert(sigprocmask(SIG_BLOCK, nullptr, &held) == 0 && sigismember(&held, SIGTERM) == 1);
    assert(name.size() < sizeof pending.name);
    pending.folder = folder;
    std::memcpy(pending.name, name.c_str(), name.size() + 1);
    pending.device = status.st_dev;
    pending.inode = status.st_ino;
    pending.armed = 1;
}

RemoveOnInterrupt::~RemoveOnInterrupt()
{
    pending.armed = 0;
    pending.inUse = 0;
    for (size_t i = 0; i < interrupts.size(); ++i) {
        if (installed_[i])
            sigaction(interrupts[i], &previous_[i], nullptr);
    }
}

HoldSignals::HoldSignals()
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous_);
}

HoldSignals::~HoldSignals()
{
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}
