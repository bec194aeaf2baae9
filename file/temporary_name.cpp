#include "temporary_name.h"

#include <sys/random.h>

std::string unpredictableName()
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    unsigned char noise[12];
    if (getrandom(noise, sizeof noise, 0) != ssize_t(sizeof noise))
        return {};
    std::string name = ".velmora-";
    for (const unsigned char byte : noise)
        name += digits[byte % 64];
    return name;
}
