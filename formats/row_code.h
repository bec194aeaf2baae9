#pragma once

#include "deflate_bits.h"

// One dynamic-Huffman deflate block with a code built in for the rows of a
// QR picture: the bytes 0 and 255 (black and white, and filter None), the
// filter byte 2 (Up), copies of the byte before (distance 1) of every
// length, and every other byte at 14 or 15 bits so that any row can still be
// written.

// The block's start: the last block, its code lengths.
bool writeBlockHeader(DeflateBits& bits);

bool writeLiteral(DeflateBits& bits, uint8_t byte);

// `length` bytes (3 to 258), each a copy of the byte before it.
bool writeCopy(DeflateBits& bits, unsigned length);

bool writeBlockEnd(DeflateBits& bits);
