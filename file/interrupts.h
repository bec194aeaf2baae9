#pragma once

#include <array>
#include <csignal>
#include <string>
#include <sys/stat.h>

// While one lives, an interrupt (SIGINT, SIGTERM, SIGHUP, SIGQUIT) ends the
// process by the same signal, so that the shell sees it was interrupted, and
// once armed it first removes the half-written file at `name` in `folder`,
// if that name still leads to the file with `status`. Signals the process
// ignores stay ignored. One at a time.
class RemoveOnInterrupt {
public:
    RemoveOnInterrupt();
    ~RemoveOnInterrupt();
    // Call with interrupts deferred, so that none finds it half set.
    void arm(int folder, const std::string& name, const struct stat& status);
    RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
    RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

private:
    std::array<struct sigaction, 4> previous_{};
    std::array<bool, 4> installed_{};
};

// While one lives, interrupts wait, and arrive once it is gone: for steps
// that must not be cut in two.
class DeferInterrupts {
public:
    DeferInterrupts();
    ~DeferInterrupts();
    DeferInterrupts(const DeferInterrupts&) = delete;
    DeferInterrupts& operator=(const DeferInterrupts&) = delete;

private:
    sigset_t previous_;
};
