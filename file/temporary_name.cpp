/*
 * Appends twelve characters taken from getrandom's bytes to the prefix, failing with errno, or
 * with EIO on a short read.
 */
#include "temporary_name.h"

#include <cerrno>
#include <sys/random.h>

Result<std::string, WriteFailure> unpredictableName(std::string_view prefix)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    static_assert(sizeof digits - 1 == 64, "a byte picks a digit with its low six bits");
    unsigned char noise[12];
    const ssize_t got = getrandom(noise, sizeof noise, 0);
    if (got != ssize_t(sizeof noise))
        return systemFailure(got < 0 ? errno : EIO);
    std::string name(prefix);
    // 64 divides 256, so byte % 64 picks each character equally often, and twelve of them give 72
    // random bits.
    for (const unsigned char byte : noise)
        name += digits[byte % 64];
    return name;
}
