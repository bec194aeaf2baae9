#include "report.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// The name in single quotes, with each control character (C0, DEL, and C1 as
// UTF-8) shown as a $'\n'-style escape between them, as coreutils quotes file
// names: a newline or an escape sequence in a name can then neither forge a
// line of its own nor drive the terminal.
std::string quotedName(const std::string& name)
{
    std::string quoted = "'";
    bool escaping = false;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<uint8_t>(name[i]);
        const bool c1 = byte == 0xC2 && i + 1 < name.size() && (static_cast<uint8_t>(name[i + 1]) & 0xE0) == 0x80;
        const size_t control = c1 ? 2 : (byte < 0x20 || byte == 0x7F) ? 1 : 0;
        if (control == 0) {
            if (escaping)
                quoted += "''";
            escaping = false;
            quoted += name[i];
            continue;
        }
        if (!escaping)
            quoted = quoted == "'" ? "$'" : quoted + "'$'";
        escaping = true;
        for (size_t j = i; j < i + control; ++j) {
            static constexpr char letters[] = "abtnvfr";
            const auto code = static_cast<uint8_t>(name[j]);
            char escape[5];
            if (code >= '\a' && code <= '\r')
                std::snprintf(escape, sizeof escape, "\\%c", letters[code - '\a']);
            else
                std::snprintf(escape, sizeof escape, "\\%03o", code);
            quoted += escape;
        }
        i += control - 1;
    }
    return quoted + "'";
}

} // namespace

void reportWriteFailure(const std::string& fileName, const WriteFailure& failure)
{
    const std::string reason =
        failure.kind == WriteFailure::Kind::NotRegularFile ? "Not a regular file" : std::strerror(failure.error);
    std::cerr << "velmora: cannot write " << quotedName(fileName) << ": " << reason << std::endl;
    std::cout << "Cannot write to the file. Device is read-only or does not exist?" << std::endl;
}
