#pragma once

#include "file/write_failure.h"

#include <optional>
#include <streambuf>

// Standard output for one run. What goes to std::cout is written to file
// descriptor 1 at each flush, and the first write that fails keeps its
// reason, which stdio would drop before the end. Closed at the end of the run,
// as GNU's close_stdout does, so that output lost to a full disk or a closed
// descriptor is told instead of passing for written.
class StandardOutput {
public:
    StandardOutput(); // std::cout writes here from now on
    ~StandardOutput(); // and gets its own buffer back
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    // Writes out what is left and closes the descriptor. Why, when anything
    // written was lost. A standard output that was closed from
    // the start is no failure as long as nothing was written to it.
    [[nodiscard]] std::optional<WriteFailure> close();

private:
    class Buffer : public std::streambuf {
    public:
        Buffer();
        int error() const { return error_; }

    protected:
        int overflow(int byte) override;
        int sync() override;

    private:
        bool writeOut();
        char space_[4096];
        int error_ = 0;
    };

    Buffer buffer_;
    std::streambuf* previous_;
};
