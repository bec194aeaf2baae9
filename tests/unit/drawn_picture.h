#pragma once

#include "picture/picture.h"

#include <gtest/gtest.h>

// The picture of modules that fit it; the test ends when they do not.
inline SymbolPicture drawnPicture(ModuleMatrix modules, uint32_t width, uint32_t border)
{
    Result<SymbolPicture, PictureFailure> picture = renderSymbolPicture(std::move(modules), width, border);
    [&] { ASSERT_TRUE(picture) << "the modules do not fit " << width << " pixels with a border of " << border; }();
    return std::move(*picture);
}
