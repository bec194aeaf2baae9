#pragma once

#include <array>
#include <csignal>
#include <string>
#include <sys/stat.h>

// While one lives, an interrupt (SIGINT, SIGTERM, SIGHUP, SIGQUIT) removes
// the half-written file at `name` in `folder`, if that name still leads to
// the file with `status`, and then ends the process by the same signal, so
// that the shell sees it was interrupted. Signals the process ignores stay
// ignored. One at a time.
class RemoveOnInterrupt {
public:
    RemoveOnInterrupt(int folder, const std::string& name, const struct stat& status);
    ~RemoveOnInterrupt();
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
