#include "encode.h"

#include <cerrno>

namespace {

// Byte-mode capacity of a version 40 symbol, by level (L, M, Q, H).
constexpr size_t largestCapacity[] = {2953, 2331, 1663, 1273};

} // namespace

Encoding encodeSymbol(const std::string& utf8, QRecLevel level)
{
    if (utf8.empty())
        return EncodingFailure{EncodingFailure::Kind::Empty};

    errno = 0;
    SymbolPtr symbol(QRcode_encodeString8bit(utf8.c_str(), 0, level));
    if (symbol)
        return symbol;
    if (errno == ERANGE)
        return EncodingFailure{EncodingFailure::Kind::TooLong, utf8.size(), largestCapacity[level]};
    return EncodingFailure{EncodingFailure::Kind::Failed, utf8.size(), 0, errno};
}
