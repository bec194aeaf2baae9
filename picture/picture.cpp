#include "picture.h"

#include <algorithm>
#include <cassert>

namespace {

constexpr uint8_t white = 255;
constexpr uint8_t black = 0;

// Source index of every scaled pixel: the 16.16 fixed-point step of the
// nearest-neighbour rescale, cut down to an integer, so the first module comes
// out up to one pixel wider and the last up to one pixel narrower.
std::vector<uint32_t> sampleIndices(uint32_t sourceSize, uint32_t scaledSize)
{
    assert(scaledSize > 0);
    std::vector<uint32_t> indices(scaledSize);
    const uint64_t step = (uint64_t{sourceSize} << 16) / scaledSize;
    uint64_t position = 0;
    for (uint32_t i = 0; i < scaledSize; ++i, position += step)
        indices[i] = static_cast<uint32_t>(position >> 16);
    return indices;
}

// The scaled columns in runs that show the same module column.
template <typename Run>
std::vector<Run> columnRuns(const std::vector<uint32_t>& indices)
{
    std::vector<Run> runs;
    for (size_t x = 0; x < indices.size(); ++x) {
        if (x == 0 || indices[x] != indices[x - 1])
            runs.push_back({indices[x], 0});
        ++runs.back().pixels;
    }
    return runs;
}

// Whether every module gets at least one pixel inside the border. Counted in
// 64 bits: width - 2 * border must never wrap around.
bool fits(uint32_t modulesPerSide, uint32_t width, uint32_t border)
{
    return uint64_t{modulesPerSide} + 2 * uint64_t{border} <= width;
}

} // namespace

SymbolPicture::SymbolPicture(ModuleMatrix modules, uint32_t width, uint32_t border)
    : modules_(std::move(modules)),
      width_(width),
      border_(border),
      sourceIndex_(sampleIndices(modules_.modulesPerSide(), width - 2 * border)),
      columnRuns_(columnRuns<Run>(sourceIndex_)),
      row_(size_t{width} * 3)
{
}

int64_t SymbolPicture::sourceRow(uint32_t y) const
{
    const uint32_t scaled = width_ - 2 * border_;
    return (y < border_ || y >= border_ + scaled) ? -1 : int64_t{sourceIndex_[y - border_]};
}

const uint8_t* SymbolPicture::row(uint32_t y)
{
    assert(y < width_);
    const int64_t source = sourceRow(y);
    if (source == rowSource_)
        return row_.data();
    rowSource_ = source;

    std::fill(row_.begin(), row_.end(), white);
    if (source >= 0) {
        const uint8_t* modules = modules_.row(static_cast<uint32_t>(source));
        uint8_t* pixel = row_.data() + size_t{border_} * 3;
        for (const Run& run : columnRuns_) {
            if (modules[run.column])
                std::fill_n(pixel, size_t{run.pixels} * 3, black);
            pixel += size_t{run.pixels} * 3;
        }
    }
    return row_.data();
}

Result<SymbolPicture, PictureFailure> renderSymbolPicture(ModuleMatrix modules, uint32_t width, uint32_t border)
{
    const uint32_t n = modules.modulesPerSide();
    if (!fits(n, width, border))
        return PictureFailure{n};
    return SymbolPicture(std::move(modules), width, border);
}
