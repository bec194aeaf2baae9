#include "picture.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr uint8_t white = 255;
constexpr uint8_t black = 0;

// Source index of every scaled pixel: the 16.16 fixed-point step of the
// nearest-neighbour rescale, cut down to an integer, so the first module comes
// out up to one pixel wider and the last up to one pixel narrower.
std::vector<uint32_t> sampleIndices(uint32_t sourceSize, uint32_t scaledSize)
{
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

// The constructor's precondition, checked before any member is made from it.
std::vector<uint8_t> checkedModules(std::vector<uint8_t> modules, uint32_t modulesPerSide, uint32_t width,
                                    uint32_t border)
{
    if (modulesPerSide == 0 || modules.size() != size_t{modulesPerSide} * modulesPerSide ||
        2 * uint64_t{border} >= width)
        throw std::invalid_argument("no picture of that size holds the symbol");
    return modules;
}

} // namespace

SymbolPicture::SymbolPicture(std::vector<uint8_t> modules, uint32_t modulesPerSide, uint32_t width, uint32_t border)
    : modules_(checkedModules(std::move(modules), modulesPerSide, width, border)),
      modulesPerSide_(modulesPerSide),
      width_(width),
      border_(border),
      sourceIndex_(sampleIndices(modulesPerSide, width - 2 * border)),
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
    const int64_t source = sourceRow(y);
    if (source == rowSource_)
        return row_.data();
    rowSource_ = source;

    std::fill(row_.begin(), row_.end(), white);
    if (source >= 0) {
        const uint8_t* modules = modules_.data() + size_t(source) * modulesPerSide_;
        uint8_t* pixel = row_.data() + size_t{border_} * 3;
        for (const Run& run : columnRuns_) {
            if (modules[run.column])
                std::fill_n(pixel, size_t{run.pixels} * 3, black);
            pixel += size_t{run.pixels} * 3;
        }
    }
    return row_.data();
}

Result<SymbolPicture, PictureFailure> renderSymbolPicture(SymbolPtr symbol, uint32_t width, uint32_t border)
{
    const auto n = static_cast<uint32_t>(symbol->width);
    if (!fits(n, width, border))
        return PictureFailure{n};
    std::vector<uint8_t> modules(size_t{n} * n);
    for (size_t i = 0; i < modules.size(); ++i)
        modules[i] = symbol->data[i] & 1;
    symbol.reset();
    return SymbolPicture(std::move(modules), n, width, border);
}
