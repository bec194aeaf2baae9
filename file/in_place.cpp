#include "in_place.h"

#include "file_bytes.h"
#include "file_entry.h"
#include "interrupts.h"

#include <cerrno>
#include <chrono>
#include <sys/file.h>
#include <thread>

namespace {

// Two velmoras writing one file in place take turns, so that the file does
// not end as a mix of both pictures. Any reader may hold a lock, though, and
// a plain write waits for none: after a few seconds the write goes on.
void lockForAWhile(int file)
{
    using namespace std::chrono_literals;
    const auto giveUp = std::chrono::steady_clock::now() + 3s;
    while (flock(file, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);
}

} // namespace

Attempt rewriteInPlace(const std::string& path, const Target& target, const std::string& picture, bool mayStartOver)
{
    lockForAWhile(target.file.get());
    // The writer held up may have been a new file's, interrupted and removed
    // meanwhile, or the file may have been replaced: its name is taken anew.
    if (mayStartOver && !pathLeadsTo(path, target.status))
        return startingOver();
    const DeferInterrupts whole;
    if (const int error = fillFile(target.file.get(), picture))
        return failedWith(error);
    return {};
}
