#pragma once

#include <cstdint>
#include <vector>

// Code lengths of a Huffman code for symbols counted `counts` times, none
// longer than maxLength bits; 0 for a symbol never counted. At least two
// symbols must be counted, and 2^maxLength must exceed their number. The
// code is complete: every bit string starts a code.
std::vector<uint8_t> huffmanLengths(const std::vector<uint32_t>& counts, unsigned maxLength);
