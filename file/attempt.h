#pragma once

#include "write_failure.h"

#include <optional>

// What one try at writing a file came to: written, refused for a reason, or
// to be started over because the name changed under it.
struct [[nodiscard]] Attempt {
    std::optional<WriteFailure> failure;
    bool startOver = false;
};

inline Attempt failedWith(int error)
{
    return {systemFailure(error)};
}

inline Attempt startingOver()
{
    return {std::nullopt, true};
}
