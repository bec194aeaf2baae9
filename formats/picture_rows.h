#pragma once

#include <cstdint>

// A square picture as the formats read it: width() rows of width() RGB
// pixels, 8 bits a sample, fetched one row at a time.
class PictureRows {
public:
    virtual ~PictureRows() = default;

    virtual uint32_t width() const = 0;

    // The 3 * width() bytes of row y (y below width()), valid until the next call.
    virtual const uint8_t* row(uint32_t y) = 0;

    // Whether row y holds the same pixels as row y - 1, so that a writer may
    // skip looking at it.
    virtual bool repeatsRowAbove(uint32_t y) const = 0;
};
