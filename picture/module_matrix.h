#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A symbol's modules, as a picture is drawn from them: a square of
// modulesPerSide() modules per side, at least one.
class ModuleMatrix {
public:
    // Every module light.
    explicit ModuleMatrix(uint32_t modulesPerSide);

    uint32_t modulesPerSide() const { return modulesPerSide_; }

    // Row y's modules, left to right: 1 for a dark module, 0 for a light one.
    uint8_t* row(uint32_t y);
    const uint8_t* row(uint32_t y) const;

private:
    uint32_t modulesPerSide_;
    std::vector<uint8_t> modules_; // row after row
};
