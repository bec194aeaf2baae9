#include "deflate_block.h"
#include "huffman_lengths.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace {

constexpr unsigned endOfBlock = 256;
constexpr unsigned firstLengthSymbol = 257;
constexpr unsigned lengthSymbols = 29;
constexpr unsigned longestCode = 15;
constexpr unsigned longestLengthCode = 7;
constexpr unsigned mostExtraBits = 5; // of a copy's length
constexpr unsigned repeatLength = 16; // repeat the length before 3 to 6 times
constexpr std::array<uint8_t, 19> lengthCodeOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A copy's length symbol and extra bits, by length.
struct LengthSymbol {
    uint16_t symbol;
    uint8_t extraCount;
    uint8_t extra;
};

constexpr std::array<LengthSymbol, longestCopy + 1> lengthSymbolsByLength = [] {
    constexpr std::array<uint16_t, lengthSymbols> base = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    constexpr std::array<uint8_t, lengthSymbols> extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static_assert(*std::max_element(extra.begin(), extra.end()) == mostExtraBits);
    std::array<LengthSymbol, longestCopy + 1> symbols{};
    for (unsigned i = 0; i < lengthSymbols; ++i) {
        const unsigned last = i + 1 < lengthSymbols ? base[i + 1] - 1u : longestCopy;
        for (unsigned length = base[i]; length <= last; ++length)
            symbols[length] = {static_cast<uint16_t>(firstLengthSymbol + i), extra[i],
                               static_cast<uint8_t>(length - base[i])};
    }
    return symbols;
}();

unsigned symbolOf(uint16_t token)
{
    return token < 256 ? token : lengthSymbolsByLength[token - 256].symbol;
}

// Bits as they go out, first bit lowest.
struct Code {
    uint32_t bits = 0;
    uint32_t count = 0;
};

unsigned reversed(unsigned value, unsigned length)
{
    unsigned result = 0;
    for (unsigned i = 0; i < length; ++i, value >>= 1)
        result = result << 1 | (value & 1);
    return result;
}

// Deflate's canonical code for the given lengths.
std::vector<Code> canonicalCode(const std::vector<uint8_t>& lengths)
{
    std::array<unsigned, longestCode + 2> count{};
    for (const uint8_t length : lengths)
        ++count[length];
    count[0] = 0;
    std::array<unsigned, longestCode + 2> next{};
    for (unsigned length = 1, code = 0; length <= longestCode; ++length) {
        code = (code + count[length - 1]) << 1;
        next[length] = code;
    }
    std::vector<Code> codes(lengths.size());
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol)
        if (const unsigned length = lengths[symbol])
            codes[symbol] = {reversed(next[length]++, length), length};
    return codes;
}

// The code lengths as the header sends them: each length, or a repeat of
// the one before (symbol 16 and two bits for 3 to 6 times).
struct LengthRun {
    uint8_t symbol;
    uint8_t repeats;
};

void addLengthRuns(const std::vector<uint8_t>& lengths, size_t count, std::vector<LengthRun>& runs)
{
    for (size_t at = 0; at < count;) {
        runs.push_back({lengths[at], 0});
        size_t same = 0;
        while (at + 1 + same < count && lengths[at + 1 + same] == lengths[at])
            ++same;
        at += 1 + same;
        for (; same >= 3; same -= std::min<size_t>(same, 6))
            runs.push_back({repeatLength, static_cast<uint8_t>(std::min<size_t>(same, 6))});
        for (; same > 0; --same)
            runs.push_back({lengths[at - 1], 0});
    }
}

void putCode(DeflateBits& bits, const Code& code)
{
    bits.putCode(code.bits, code.count);
}

} // namespace

void writeDeflateBlock(DeflateBits& bits, std::span<const uint16_t> tokens)
{
    std::vector<uint32_t> counts(firstLengthSymbol + lengthSymbols);
    for (const uint16_t token : tokens)
        ++counts[symbolOf(token)];
    counts[endOfBlock] = 1;
    if (tokens.empty())
        counts[0] = 1; // a code needs two symbols; this one goes unused
    const std::vector<uint8_t> lengths = huffmanLengths(counts, longestCode);
    const std::vector<Code> code = canonicalCode(lengths);
    size_t literalLengthCount = counts.size();
    while (lengths[literalLengthCount - 1] == 0)
        --literalLengthCount;

    // Only distance 1 is used; a code of one symbol is allowed but not every
    // reader takes it, so distance 2 completes the code.
    const std::vector<uint8_t> distanceLengths = {1, 1};
    std::vector<LengthRun> runs;
    addLengthRuns(lengths, literalLengthCount, runs);
    addLengthRuns(distanceLengths, distanceLengths.size(), runs);
    std::vector<uint32_t> runCounts(lengthCodeOrder.size());
    for (const LengthRun& run : runs)
        ++runCounts[run.symbol];
    const std::vector<uint8_t> runLengths = huffmanLengths(runCounts, longestLengthCode);
    const std::vector<Code> runCode = canonicalCode(runLengths);
    size_t sentLengthCodes = lengthCodeOrder.size();
    while (sentLengthCodes > 4 && runLengths[lengthCodeOrder[sentLengthCodes - 1]] == 0)
        --sentLengthCodes;

    // The last block, dynamic Huffman codes, the sizes of the three codes.
    bits.put<1>(1);
    bits.put<2>(2);
    bits.put<5>(static_cast<uint32_t>(literalLengthCount - 257));
    bits.put<5>(static_cast<uint32_t>(distanceLengths.size() - 1));
    bits.put<4>(static_cast<uint32_t>(sentLengthCodes - 4));
    for (size_t i = 0; i < sentLengthCodes; ++i)
        bits.put<3>(runLengths[lengthCodeOrder[i]]);
    static_assert(longestLengthCode <= DeflateBits::room);
    for (const LengthRun& run : runs) {
        putCode(bits, runCode[run.symbol]);
        if (run.symbol == repeatLength)
            bits.put<2>(run.repeats - 3u);
    }

    // Each copy, one code: its length symbol, extra bits, and distance
    // symbol 0, a single 0 bit.
    static_assert(longestCode + mostExtraBits + 1 <= DeflateBits::room);
    std::array<Code, longestCopy + 1> copyCode;
    for (unsigned length = shortestCopy; length <= longestCopy; ++length) {
        const LengthSymbol symbol = lengthSymbolsByLength[length];
        const Code& lengthCode = code[symbol.symbol];
        copyCode[length] = {lengthCode.bits | uint32_t{symbol.extra} << lengthCode.count,
                            lengthCode.count + symbol.extraCount + 1};
    }
    for (const uint16_t token : tokens)
        putCode(bits, token < 256 ? code[token] : copyCode[token - 256]);
    putCode(bits, code[endOfBlock]);
}

size_t expandTokens(std::span<const uint16_t> tokens, size_t count, std::vector<uint8_t>& bytes)
{
    size_t taken = 0;
    for (; taken < tokens.size() && bytes.size() < count; ++taken) {
        const uint16_t token = tokens[taken];
        if (token < 256) {
            bytes.push_back(static_cast<uint8_t>(token));
        } else {
            assert(!bytes.empty()); // a copy repeats the byte before it
            bytes.insert(bytes.end(), token - 256u, bytes.back());
        }
    }
    return taken;
}

void writeStoredBlock(DeflateBits& bits, std::span<const uint8_t> bytes)
{
    assert(bytes.size() <= 0xFFFF);
    const auto size = static_cast<uint32_t>(bytes.size());
    // Not the last block, stored; then its length and the length's
    // complement, from the next whole byte on.
    bits.put<3>(0);
    bits.padToByte();
    bits.put<16>(size);
    bits.put<16>(~size & 0xFFFF);
    for (const uint8_t byte : bytes)
        bits.put<8>(byte);
}
