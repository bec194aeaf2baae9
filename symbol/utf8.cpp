#include "utf8.h"

#include <cstdint>

namespace {

bool isContinuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

bool isValidUtf8(std::string_view text)
{
    const auto* byte = reinterpret_cast<const uint8_t*>(text.data());
    const auto* end = byte + text.size();
    while (byte < end) {
        const uint8_t lead = *byte;
        if (lead < 0x80) {
            ++byte;
            continue;
        }
        // The length the lead byte announces, and the smallest code point
        // that needs it: anything below is an over-long form.
        size_t length = 0;
        uint32_t codePoint = 0;
        uint32_t smallest = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, codePoint = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, codePoint = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, codePoint = lead & 0x07, smallest = 0x10000;
        } else {
            return false; // a continuation byte, or the lead of a 5- or 6-byte form
        }
        if (static_cast<size_t>(end - byte) < length)
            return false;
        for (size_t i = 1; i < length; ++i) {
            if (!isContinuation(byte[i]))
                return false;
            codePoint = codePoint << 6 | (byte[i] & 0x3F);
        }
        if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        byte += length;
    }
    return true;
}
