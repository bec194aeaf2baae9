#pragma once

#include <chrono>

// How often a run tries again and how long it waits, side by side: together
// they bound a run that other processes keep getting in the way of.

// How often a run takes a name anew when it changes under it; the last try
// writes whatever the name leads to, as a plain write would.
constexpr int nameTries = 8;

// How long one run waits, all its tries together, for other processes' locks
// on the file it writes in place and on the folder where it trades names,
// and how often it looks again meanwhile.
constexpr std::chrono::seconds lockWaitLimit{3};
constexpr std::chrono::milliseconds lockPollInterval{10};

// How often the original's attributes are taken again when it changed while
// they were being taken.
constexpr int attributeTakes = 5;

// How many random temporary names are tried: one is passed over only when
// someone made that very name first.
constexpr int temporaryNameTries = 8;

static_assert(nameTries >= 1 && attributeTakes >= 1 && temporaryNameTries >= 1);
static_assert(lockPollInterval > std::chrono::milliseconds::zero() && lockPollInterval < lockWaitLimit);
