#pragma once

#include "module_matrix.h"

#include "common/result.h"
#include "formats/picture_rows.h"

#include <cstdint>
#include <vector>

class SymbolPicture;

// Why there is no picture: the symbol, with the border around it, needs more
// pixels than the width has. (A narrower picture would drop modules.)
struct PictureFailure {
    uint32_t modulesPerSide;
};

// Samples the symbol to width - 2 * border pixels per side by the
// nearest-neighbour rule and surrounds it with the border. Takes over the
// module matrix.
Result<SymbolPicture, PictureFailure> renderSymbolPicture(ModuleMatrix modules, uint32_t width, uint32_t border);

// A W x W picture of the symbol, black on white inside a white border,
// produced one RGB row at a time so that no W x W canvas is ever held.
class SymbolPicture final : public PictureRows {
public:
    uint32_t width() const override { return width_; }

    const uint8_t* row(uint32_t y) override;

    // A module is several pixels tall, so most rows repeat the one above.
    bool repeatsRowAbove(uint32_t y) const override { return y > 0 && sourceRow(y) == sourceRow(y - 1); }

private:
    friend Result<SymbolPicture, PictureFailure> renderSymbolPicture(ModuleMatrix modules, uint32_t width,
                                                                     uint32_t border);

    // Made only by renderSymbolPicture, once every module has at least one
    // pixel inside the border.
    SymbolPicture(ModuleMatrix modules, uint32_t width, uint32_t border);

    // The module row that picture row y shows, or -1 in the border.
    int64_t sourceRow(uint32_t y) const;

    ModuleMatrix modules_;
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
