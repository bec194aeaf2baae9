#include "row_code.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr unsigned literalLengthSymbols = 286;
constexpr unsigned endOfBlock = 256;

// Code lengths of the literal/length alphabet, from the symbols counted in
// 120 pictures (every level, widths 150 to 1000, borders 2 to 20). Most
// rows repeat the one above: a filter byte 2, a 0 and copies of 258 bytes
// (and a shorter one). Other rows alternate a 0 or a 255 with a copy as long
// as the run, 3 bytes a pixel less the byte written before it: the lengths
// that modules of 2 to 30 pixels give are the common ones.
constexpr std::array<uint8_t, literalLengthSymbols> literalLengthBits = [] {
    std::array<uint8_t, literalLengthSymbols> bits{};
    for (unsigned byte = 0; byte < 256; ++byte)
        bits[byte] = byte < 65 ? 14 : 15;
    bits[0] = 3;
    bits[2] = 4;
    bits[255] = 4;
    bits[endOfBlock] = 13;
    for (unsigned symbol = 257; symbol <= 284; ++symbol)
        bits[symbol] = 7;
    // Lengths 3 to 4, 6 to 7, 9 to 12 and 19 to 22: a run that takes in a
    // filter byte, or an odd remainder.
    for (const unsigned symbol : {257, 258, 260, 261, 263, 264, 267})
        bits[symbol] = 9;
    // Lengths 8, 11 to 12, 23 to 26, 35 to 42, 43 to 50, 99 to 114, 131 to
    // 162 and 195 to 226.
    for (const unsigned symbol : {262, 265, 270, 273, 274, 279, 281, 283})
        bits[symbol] = 6;
    bits[285] = 1; // a copy of 258 bytes
    return bits;
}();

// Only distance 1 is used; a code of one symbol is allowed but not every
// reader takes it, so distance 2 completes the code.
constexpr std::array<uint8_t, 2> distanceBits = {1, 1};

// Lengths of the code that sends the code lengths above: 1, 3, 4, 6, 7, 9,
// 13, 14 and 15, and 16 (repeat the length before).
constexpr std::array<uint8_t, 19> lengthCodeBits = {0, 4, 0, 4, 4, 0, 3, 3, 0, 3, 0, 0, 0, 4, 3, 3, 3, 0, 0};
// The order in which the block header gives lengthCodeBits.
constexpr std::array<uint8_t, 19> lengthCodeOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

template <size_t Size>
constexpr bool complete(const std::array<uint8_t, Size>& bits)
{
    uint64_t sum = 0;
    for (const uint8_t length : bits)
        if (length > 0)
            sum += uint64_t{1} << (15 - length);
    return sum == uint64_t{1} << 15;
}
static_assert(complete(literalLengthBits) && complete(distanceBits) && complete(lengthCodeBits));

constexpr unsigned reversed(unsigned value, unsigned length)
{
    unsigned result = 0;
    for (unsigned i = 0; i < length; ++i, value >>= 1)
        result = result << 1 | (value & 1);
    return result;
}

// Deflate's canonical code for the given lengths.
template <size_t Size>
constexpr std::array<Code, Size> canonicalCode(const std::array<uint8_t, Size>& bits)
{
    std::array<unsigned, 16> count{};
    for (const uint8_t length : bits)
        ++count[length];
    count[0] = 0;
    std::array<unsigned, 16> next{};
    for (unsigned length = 1, code = 0; length < 16; ++length) {
        code = (code + count[length - 1]) << 1;
        next[length] = code;
    }
    std::array<Code, Size> codes{};
    for (size_t symbol = 0; symbol < Size; ++symbol)
        if (const unsigned length = bits[symbol])
            codes[symbol] = {reversed(next[length]++, length), length};
    return codes;
}

constexpr auto literalLengthCode = canonicalCode(literalLengthBits);
constexpr auto lengthCode = canonicalCode(lengthCodeBits);

// The header's fields after the block type, each as (bits, count).
struct Field {
    uint16_t bits;
    uint8_t count;
};

constexpr size_t longestHeader = 160;

struct Header {
    std::array<Field, longestHeader> fields{};
    size_t size = 0;

    constexpr void add(unsigned bits, unsigned count)
    {
        if (size == fields.size())
            throw std::length_error("block header");
        fields[size++] = {static_cast<uint16_t>(bits), static_cast<uint8_t>(count)};
    }

    constexpr void addLengthSymbol(unsigned symbol)
    {
        if (lengthCodeBits[symbol] == 0)
            throw std::logic_error("code length without a code");
        add(lengthCode[symbol].bits, lengthCode[symbol].count);
    }

    // Code lengths, a length followed by repeats of it (symbol 16) where
    // three or more follow.
    template <size_t Size>
    constexpr void addLengths(const std::array<uint8_t, Size>& bits)
    {
        for (size_t at = 0; at < Size;) {
            addLengthSymbol(bits[at]);
            size_t same = 0;
            while (at + 1 + same < Size && bits[at + 1 + same] == bits[at])
                ++same;
            at += 1 + same;
            for (; same >= 3; same -= std::min<size_t>(same, 6)) {
                addLengthSymbol(16);
                add(static_cast<unsigned>(std::min<size_t>(same, 6) - 3), 2);
            }
            for (; same > 0; --same)
                addLengthSymbol(bits[at - 1]);
        }
    }
};

constexpr Header header = [] {
    Header built;
    built.add(1, 1); // the last block
    built.add(2, 2); // dynamic Huffman codes
    built.add(literalLengthSymbols - 257, 5);
    built.add(distanceBits.size() - 1, 5);
    built.add(lengthCodeOrder.size() - 4, 4);
    for (const uint8_t symbol : lengthCodeOrder)
        built.add(lengthCodeBits[symbol], 3);
    built.addLengths(literalLengthBits);
    built.addLengths(distanceBits);
    return built;
}();

} // namespace

constinit const std::array<Code, 256> literalCodes = [] {
    std::array<Code, 256> codes{};
    std::copy_n(literalLengthCode.begin(), codes.size(), codes.begin());
    return codes;
}();

constinit const std::array<Code, longestCopy + 1> copyCodes = [] {
    constexpr std::array<uint16_t, 29> base = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    constexpr std::array<uint8_t, 29> extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    std::array<Code, longestCopy + 1> codes{};
    for (unsigned i = 0; i < base.size(); ++i) {
        const Code symbol = literalLengthCode[257 + i];
        const unsigned last = i + 1 < base.size() ? base[i + 1] - 1u : longestCopy;
        // The distance, 1, is distance symbol 0: a single 0 bit after the
        // extra bits.
        for (unsigned length = base[i]; length <= last; ++length)
            codes[length] = {symbol.bits | (length - base[i]) << symbol.count, symbol.count + extra[i] + 1u};
    }
    return codes;
}();

constinit const Code blockEndCode = literalLengthCode[endOfBlock];

bool writeBlockHeader(DeflateBits& bits)
{
    for (size_t i = 0; i < header.size; ++i)
        if (!bits.put(header.fields[i].bits, header.fields[i].count))
            return false;
    return true;
}

