#pragma once

#include "formats/extension.h"
#include "symbol/correction_level.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

// One run's request, checked: every stage below takes what it needs from it.
struct Request {
    std::string text;     // the bytes as typed
    CorrectionLevel level;
    PictureFormat format; // by the file name's extension
    uint32_t width;       // pixels per side, border included
    uint32_t border;      // pixels
    std::string fileName; // exactly as typed
};

// What a request may hold, and what it holds for an option left out. The
// help texts are made from these.
constexpr size_t maximumTextBytes = 784;
constexpr uint32_t minimumWidth = 100;
constexpr uint32_t maximumWidth = 1000;
constexpr uint32_t defaultWidth = 200;
constexpr uint32_t minimumBorder = 2;
constexpr uint32_t maximumBorder = 20;
constexpr uint32_t defaultBorder = 2;
constexpr char defaultLevel[] = "m";
constexpr char defaultFileName[] = "qrcode.png";
static_assert(defaultWidth >= minimumWidth && defaultWidth <= maximumWidth);
static_assert(defaultBorder >= minimumBorder && defaultBorder <= maximumBorder);

// The level letters, taken in either case, and the levels they name.
constexpr std::pair<char, CorrectionLevel> levelLetters[] = {
    {'l', CorrectionLevel::L},
    {'m', CorrectionLevel::M},
    {'q', CorrectionLevel::Q},
    {'h', CorrectionLevel::H},
};
