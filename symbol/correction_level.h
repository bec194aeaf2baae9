#pragma once

// How much of a symbol may be lost and still be read: about 7, 15, 25 and 30
// per cent of its codewords, lowest first.
enum class CorrectionLevel { L, M, Q, H };
