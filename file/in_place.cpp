#include "in_place.h"

#include "file_bytes.h"
#include "file_entry.h"
#include "interrupts.h"
#include "retry_limits.h"

#include <cerrno>
#include <sys/file.h>
#include <thread>

namespace {

// Two runs writing one file in place take turns, so that the file does
// not end as a mix of both. Any reader may hold a lock, though, and a plain
// write waits for none: past `stopWaiting` the write goes on.
void lockUntil(int file, std::chrono::steady_clock::time_point stopWaiting)
{
    while (flock(file, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
           std::chrono::steady_clock::now() < stopWaiting)
        std::this_thread::sleep_for(lockPollInterval);
}

} // namespace

Attempt rewriteInPlace(const std::string& path, const Target& target, const std::string& bytes,
                       const Filesystem& filesystem, bool mayStartOver,
                       std::chrono::steady_clock::time_point stopWaiting)
{
    lockUntil(target.file.get(), stopWaiting);
    // The writer held up may have been a new file's, interrupted and removed
    // meanwhile, or the file may have been replaced: its name is taken anew.
    if (mayStartOver && !pathLeadsTo(path, target.status))
        return Written::NameChanged;
    const HoldSignals whole;
    if (std::optional<WriteFailure> failure = rewriteBytes(target.file.get(), bytes, filesystem))
        return *failure;
    return Written::Done;
}
