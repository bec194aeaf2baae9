#pragma once

#include <memory>
#include <qrencode.h>

struct QRcodeFree {
    void operator()(QRcode* symbol) const { QRcode_free(symbol); }
};

// The module matrix: width n, n * n bytes row after row, bit 0 set for dark.
using SymbolPtr = std::unique_ptr<QRcode, QRcodeFree>;
