#pragma once

#include "symbol_ptr.h"

#include <string>

// The error-correction level for a level letter in either case; anything
// other than m, q or h gives L.
QRecLevel levelFromLetter(const std::string& letter);

// What encoding made: the symbol, or, when there is none, a one-line
// explanation for the user.
struct Encoding {
    SymbolPtr symbol;
    std::string problem;
};

// Encodes the UTF-8 text (convertFromLocale makes it) in byte mode at the
// smallest version that holds it.
Encoding encodeSymbol(const std::string& utf8, const std::string& level);
