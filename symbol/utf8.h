#pragma once

#include <optional>
#include <string>

// The character encoding of the user's LC_CTYPE (from LC_ALL, LC_CTYPE, LANG),
// as iconv names it. The C/POSIX locale counts as UTF-8, which is what
// terminals and scripts actually send there.
std::string localeEncoding();

// Converts text from `encoding` to UTF-8; nothing when the text is not valid
// in that encoding (or iconv does not know the encoding).
std::optional<std::string> convertToUtf8(const std::string& text, const std::string& encoding);
