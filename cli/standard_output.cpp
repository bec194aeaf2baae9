/*
 * Sends std::cout through a fixed 4096-byte buffer that is written to descriptor 1 with write(2),
 * keeping the first error. The constructor swaps the buffer into std::cout and the destructor
 * swaps the old one back. close() then flushes, closes the descriptor and reports whichever
 * failure came first.
 */
#include "standard_output.h"

#include <cerrno>
#include <iostream>
#include <unistd.h>

StandardOutput::Buffer::Buffer()
{
    setp(space_, space_ + sizeof space_);
}

// Once a write has failed, the rest is dropped: the output is incomplete
// whatever follows, and the stream goes bad as a failed stdio stream would.
bool StandardOutput::Buffer::writeOut()
{
    const char* data = pbase();
    size_t left = static_cast<size_t>(pptr() - pbase());
    // A partial write moves data on and loops again; EINTR loops with error_ still 0.
    while (left > 0 && error_ == 0) {
        const ssize_t written = write(STDOUT_FILENO, data, left);
        if (written < 0) {
            if (errno != EINTR)
                error_ = errno;
            continue;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    // Reset even after a failure, so the bytes are dropped and later output still finds room.
    setp(space_, space_ + sizeof space_);
    return error_ == 0;
}

int StandardOutput::Buffer::overflow(int byte)
{
    if (!writeOut())
        return traits_type::eof();
    // An eof byte asks only for a flush, so nothing is stored.
    if (!traits_type::eq_int_type(byte, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(byte);
        pbump(1);
    }
    return traits_type::not_eof(byte);
}

int StandardOutput::Buffer::sync()
{
    return writeOut() ? 0 : -1;
}

StandardOutput::StandardOutput() : previous_(std::cout.rdbuf(&buffer_)) {}

StandardOutput::~StandardOutput()
{
    std::cout.rdbuf(previous_);
}

std::optional<WriteFailure> StandardOutput::close()
{
    std::cout.flush();
    int error = buffer_.error();
    // EBADF counts only when nothing was written, since any earlier write to a closed descriptor
    // already set the buffer's error.
    if (error == 0 && ::close(STDOUT_FILENO) != 0 && errno != EBADF)
        error = errno;
    if (error == 0)
        return std::nullopt;
    return systemFailure(error);
}
