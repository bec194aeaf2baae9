#include "in_place.h"

#include "file_bytes.h"
#include "file_entry.h"
#include "interrupts.h"
#include "lock.h"

Attempt rewriteInPlace(const std::string& path, const Target& target, const std::string& bytes,
                       const Filesystem& filesystem, bool mayStartOver,
                       std::chrono::steady_clock::time_point stopWaiting)
{
    // Two runs writing one file in place take turns, so that the file does
    // not end as a mix of both.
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
