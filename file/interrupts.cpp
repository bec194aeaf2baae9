#include "interrupts.h"

#include <cassert>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Whether the default action of `signal` leaves the process running: these
// are ignored, stop it or continue it. SIGKILL and SIGSTOP cannot be caught.
bool leavesRunning(int signal)
{
    switch (signal) {
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGKILL:
    case SIGSTOP:
        return true;
    default:
        return false;
    }
}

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
    assert(!pending.inUse);
    pending.inUse = 1;
    pending.armed = 0;
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    // One removal at a time: every other signal waits while it runs.
    sigfillset(&action.sa_mask);
    // The C library keeps a few real-time signals for itself, and refuses
    // them here.
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        struct sigaction previous;
        if (leavesRunning(signal) || sigaction(signal, nullptr, &previous) != 0 ||
            previous.sa_handler != SIG_DFL)
            continue;
        if (sigaction(signal, &action, nullptr) == 0)
            installed_.push_back({signal, previous});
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
    for (const Installed& each : installed_)
        sigaction(each.signal, &each.previous, nullptr);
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
