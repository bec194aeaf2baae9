#pragma once

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <vector>

// While one lives, every signal whose default action ends the process (the
// real-time ones included) still ends it by the same signal, so that the
// shell sees how it ended, and once armed it first removes the file at
// `name` in `folder`, if that name still leads to the file with `status`.
// Signals the process ignores or handles otherwise stay as they are: a run
// under nohup goes on. One at a time.
class RemoveOnInterrupt {
public:
    RemoveOnInterrupt();
    ~RemoveOnInterrupt();
    // Call with signals held, so that none finds it half set, and with a
    // name shorter than PATH_MAX.
    void arm(int folder, const std::string& name, const struct stat& status);
    RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
    RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

private:
    struct Installed {
        int signal;
        struct sigaction previous;
    };
    std::vector<Installed> installed_;
};

// While one lives, every signal that can wait does (all but SIGKILL and
// SIGSTOP), and arrives once it is gone: for steps that must not be cut in
// two.
class HoldSignals {
public:
    HoldSignals();
    ~HoldSignals();
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;

private:
    sigset_t previous_;
};
