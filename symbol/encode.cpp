#include "encode.h"

#include "lowercase.h"

#include <cerrno>
#include <cstring>

namespace {

// Byte-mode capacity of a version 40 symbol, by level (L, M, Q, H).
constexpr int largestCapacity[] = {2953, 2331, 1663, 1273};

constexpr char levelNames[] = "LMQH";

} // namespace

QRecLevel levelFromLetter(const std::string& letter)
{
    const std::string lowered = lowerCased(letter);
    if (lowered == "h")
        return QR_ECLEVEL_H;
    if (lowered == "q")
        return QR_ECLEVEL_Q;
    if (lowered == "m")
        return QR_ECLEVEL_M;
    return QR_ECLEVEL_L;
}

Encoding encodeSymbol(const std::string& utf8, const std::string& level)
{
    const QRecLevel ecLevel = levelFromLetter(level);
    if (utf8.empty())
        return {nullptr, "Error: The text is empty; there is nothing to encode."};

    errno = 0;
    SymbolPtr symbol(QRcode_encodeString8bit(utf8.c_str(), 0, ecLevel));
    if (symbol)
        return {std::move(symbol), {}};
    if (errno == ERANGE)
        return {nullptr, "Error: The text is too long for a QR code at level " + std::string(1, levelNames[ecLevel]) +
                             ": it is " + std::to_string(utf8.size()) + " bytes in UTF-8, at most " +
                             std::to_string(largestCapacity[ecLevel]) + " fit."};
    return {nullptr, std::string("Error: The text could not be encoded: ") + std::strerror(errno) + "."};
}
