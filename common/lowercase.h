#pragma once

#include <string>
#include <string_view>

// Only A-Z change: option values are compared as bytes, whatever locale the
// user runs in, so bytes 0x80-0xFF must never be folded.
std::string lowerCased(std::string_view text);
