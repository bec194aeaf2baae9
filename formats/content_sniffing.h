#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// GLib (and with it GTK, GdkPixbuf and GNOME's thumbnailer) tells a file's
// type from its first bytes by shared-mime-info's rules, in order of priority,
// and some rules it tries before PNG's look for a few bytes at an offset
// where a PNG has its zlib stream. Such a PNG is refused as "not an image".
// A file's first bytes past this many are never looked at.
constexpr size_t sniffedBytes = 2140;

// Whether a rule ranked above PNG's matches the file that starts with these
// bytes (all of them, or the file's first sniffedBytes).
bool looksLikeAnotherType(const uint8_t* fileStart, size_t size);

// What tells a file's type by its first bytes, as looksLikeAnotherType does.
using TypeSniffer = std::function<bool(const uint8_t* fileStart, size_t size)>;
