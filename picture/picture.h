#pragma once

#include "common/result.h"
#include "symbol/symbol_ptr.h"

#include <cstdint>
#include <vector>

// A W x W picture of the symbol, black on white inside a white border,
// produced one RGB row at a time so that no W x W canvas is ever held.
class SymbolPicture {
public:
    // A square of modules, drawn on at least one pixel inside the border
    // (else std::invalid_argument is thrown). With fewer pixels than
    // modules, some modules are left out: renderSymbolPicture refuses that.
    SymbolPicture(std::vector<uint8_t> modules, uint32_t modulesPerSide, uint32_t width, uint32_t border);

    uint32_t width() const { return width_; }

    // The 3 * width() bytes of row y, valid until the next call.
    const uint8_t* row(uint32_t y);

    // Whether row y holds the same pixels as row y - 1: a module is several
    // pixels tall, so most rows do, and a writer may skip looking at them.
    bool repeatsRowAbove(uint32_t y) const { return y > 0 && sourceRow(y) == sourceRow(y - 1); }

private:
    // The module row that picture row y shows, or -1 in the border.
    int64_t sourceRow(uint32_t y) const;

    std::vector<uint8_t> modules_; // 1 for a dark module, row after row
    uint32_t modulesPerSide_;
    uint32_t width_;
    uint32_t border_;
    std::vector<uint32_t> sourceIndex_; // module column (or row) of each scaled pixel
    struct Run {
        uint32_t column; // module column
        uint32_t pixels; // how many pixels wide it is drawn
    };
    std::vector<Run> columnRuns_; // left to right: the pixels of each module column
    std::vector<uint8_t> row_;
    int64_t rowSource_ = -2; // which module row row_ holds; -1 for a border row
};

// Why there is no picture: the symbol, with the border around it, needs more
// pixels than the width has. (A narrower picture would drop modules.)
struct PictureFailure {
    uint32_t modulesPerSide;
};

// Samples the symbol to width - 2 * border pixels per side by the
// nearest-neighbour rule and surrounds it with the border. Takes over and
// releases the module matrix.
Result<SymbolPicture, PictureFailure> renderSymbolPicture(SymbolPtr symbol, uint32_t width, uint32_t border);
