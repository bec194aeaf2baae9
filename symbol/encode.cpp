/*
 * Turns well-formed UTF-8 text into a module matrix through qrencode. encodeSymbol asks the
 * encoder for a byte-mode symbol, copies its dark bits with modulesOf and frees the encoder's
 * symbol through SymbolPtr, or reports why no symbol came back.
 */
#include "encode.h"

#include "utf8.h"

#include <cassert>
#include <cerrno>
#include <iterator>
#include <memory>
#include <qrencode.h>

namespace {

struct QRcodeFree {
    void operator()(QRcode* symbol) const { QRcode_free(symbol); }
};

// The encoder's symbol: width n, n * n bytes row after row, bit 0 set for dark.
using SymbolPtr = std::unique_ptr<QRcode, QRcodeFree>;

// H breaks out of the switch so that a return outside it ends every path.
QRecLevel encoderLevel(CorrectionLevel level)
{
    switch (level) {
    case CorrectionLevel::L:
        return QR_ECLEVEL_L;
    case CorrectionLevel::M:
        return QR_ECLEVEL_M;
    case CorrectionLevel::Q:
        return QR_ECLEVEL_Q;
    case CorrectionLevel::H:
        break;
    }
    return QR_ECLEVEL_H;
}

// Byte-mode capacity of a version 40 symbol, by level (L, M, Q, H).
constexpr size_t largestCapacity[] = {2953, 2331, 1663, 1273};
static_assert(std::size(largestCapacity) == static_cast<size_t>(CorrectionLevel::H) + 1);

// Keeps only bit 0 of each byte: with n = 21, module (x 2, y 1) reads byte 1 * 21 + 2 = 23.
ModuleMatrix modulesOf(const QRcode& symbol)
{
    const auto n = static_cast<uint32_t>(symbol.width);
    ModuleMatrix modules(n);
    for (uint32_t y = 0; y < n; ++y) {
        uint8_t* row = modules.row(y);
        for (uint32_t x = 0; x < n; ++x)
            row[x] = symbol.data[size_t{y} * n + x] & 1;
    }
    return modules;
}

} // namespace

Encoding encodeSymbol(const std::string& utf8, CorrectionLevel level)
{
    assert(isValidUtf8(utf8));
    if (utf8.empty())
        return EncodingFailure{EncodingFailure::Kind::Empty};

    // Cleared first so that a stale errno is not read as ERANGE.
    errno = 0;
    // Version 0 lets the encoder pick the smallest version that holds the text.
    const SymbolPtr symbol(QRcode_encodeString8bit(utf8.c_str(), 0, encoderLevel(level)));
    if (symbol)
        return modulesOf(*symbol);
    // ERANGE means the text does not fit; level Q reports a capacity of 1663.
    if (errno == ERANGE)
        return EncodingFailure{EncodingFailure::Kind::TooLong, utf8.size(),
                               largestCapacity[static_cast<size_t>(level)]};
    return EncodingFailure{EncodingFailure::Kind::Failed, utf8.size(), 0, errno};
}
