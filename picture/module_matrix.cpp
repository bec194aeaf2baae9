/*
 * Keeps a square of modules row after row in one vector and points into it by row.
 */
#include "module_matrix.h"

#include <cassert>

ModuleMatrix::ModuleMatrix(uint32_t modulesPerSide)
    : modulesPerSide_(modulesPerSide), modules_(size_t{modulesPerSide} * modulesPerSide)
{
    assert(modulesPerSide > 0);
}

uint8_t* ModuleMatrix::row(uint32_t y)
{
    assert(y < modulesPerSide_);
    // Widened to size_t so that y times the side cannot overflow 32 bits.
    return modules_.data() + size_t{y} * modulesPerSide_;
}

const uint8_t* ModuleMatrix::row(uint32_t y) const
{
    assert(y < modulesPerSide_);
    return modules_.data() + size_t{y} * modulesPerSide_;
}
