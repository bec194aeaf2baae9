#include "huffman_lengths.h"

#include <algorithm>
#include <cassert>
#include <numeric>

namespace {

// Depth of every leaf, leaves sorted by count, in a Huffman tree built with
// two queues: the leaves in order and the joined nodes, which come out in
// order too.
std::vector<unsigned> leafDepths(const std::vector<uint64_t>& sortedCounts)
{
    const size_t leaves = sortedCounts.size();
    std::vector<uint64_t> weight(sortedCounts);
    std::vector<size_t> parent(2 * leaves - 1);
    weight.resize(2 * leaves - 1);
    size_t nextLeaf = 0;
    size_t nextJoined = leaves;
    const auto takeSmallest = [&](size_t joinedEnd) {
        if (nextLeaf < leaves && (nextJoined == joinedEnd || weight[nextLeaf] <= weight[nextJoined]))
            return nextLeaf++;
        return nextJoined++;
    };
    for (size_t node = leaves; node < 2 * leaves - 1; ++node) {
        const size_t first = takeSmallest(node);
        const size_t second = takeSmallest(node);
        weight[node] = weight[first] + weight[second];
        parent[first] = parent[second] = node;
    }
    std::vector<unsigned> depth(2 * leaves - 1);
    for (size_t node = 2 * leaves - 2; node-- > 0;)
        depth[node] = depth[parent[node]] + 1;
    depth.resize(leaves);
    return depth;
}

} // namespace

std::vector<uint8_t> huffmanLengths(const std::vector<uint32_t>& counts, unsigned maxLength)
{
    std::vector<size_t> symbols;
    for (size_t symbol = 0; symbol < counts.size(); ++symbol)
        if (counts[symbol] > 0)
            symbols.push_back(symbol);
    std::stable_sort(symbols.begin(), symbols.end(), [&](size_t a, size_t b) { return counts[a] < counts[b]; });
    // One symbol makes no tree, and none would wrap the 2 * leaves - 1 nodes.
    assert(symbols.size() >= 2 && maxLength < 64 && symbols.size() < uint64_t{1} << maxLength);
    std::vector<uint64_t> sorted(symbols.size());
    for (size_t i = 0; i < symbols.size(); ++i)
        sorted[i] = counts[symbols[i]];
    const std::vector<unsigned> depth = leafDepths(sorted);

    // How many codes of each length; codes too long are shortened to
    // maxLength, and then, while the code is over-full, a code of maxLength
    // bits goes and one shorter code is split into two a bit longer.
    std::vector<uint64_t> perLength(maxLength + 1);
    for (const unsigned d : depth)
        ++perLength[std::min(d, maxLength)];
    uint64_t kraft = 0; // in units of 2^-maxLength
    for (unsigned length = 1; length <= maxLength; ++length)
        kraft += perLength[length] << (maxLength - length);
    while (kraft > uint64_t{1} << maxLength) {
        --perLength[maxLength];
        for (unsigned length = maxLength - 1; length > 0; --length) {
            if (perLength[length] > 0) {
                --perLength[length];
                perLength[length + 1] += 2;
                break;
            }
        }
        --kraft;
    }

    // The most frequent symbols take the shortest codes.
    std::vector<uint8_t> lengths(counts.size());
    auto symbol = symbols.rbegin();
    for (unsigned length = 1; length <= maxLength; ++length)
        for (uint64_t i = 0; i < perLength[length]; ++i)
            lengths[*symbol++] = static_cast<uint8_t>(length);
    return lengths;
}
