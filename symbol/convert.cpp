#include "convert.h"

#include "utf8.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <optional>
#include <type_traits>

namespace {

struct LocaleFree {
    void operator()(locale_t locale) const { freelocale(locale); }
};
using LocalePtr = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFree>;

struct IconvClose {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using IconvPtr = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvClose>;

// For each byte below 0x80: nothing when the converter keeps it, otherwise
// what the converter makes of it alone (empty when it refuses it).
using AsciiMapping = std::array<std::optional<std::string>, 0x80>;

// The character encoding of the user's LC_CTYPE, as iconv names it.
std::string localeEncoding()
{
    // A locale object of our own leaves the process locale (and with it
    // tolower and friends) at "C".
    LocalePtr locale(newlocale(LC_CTYPE_MASK, "", nullptr));
    if (!locale)
        return "UTF-8";
    std::string codeset = nl_langinfo_l(CODESET, locale.get());
    if (codeset.empty() || codeset == "ANSI_X3.4-1968")
        return "UTF-8";
    return codeset;
}

bool isAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char byte) { return static_cast<uint8_t>(byte) < 0x80; });
}

// Why the converter stopped short: iconv's errno, never E2BIG (the output
// grows). EILSEQ: an invalid sequence; EINVAL: the input ends inside one.
struct Stop {
    int error;
};

bool stoppedWith(const std::optional<Stop>& stop, int error)
{
    return stop && stop->error == error;
}

// Runs the converter over `size` bytes, or, given no input, has it write out
// what it holds back and return to its initial state. Appends what it makes
// to `utf8`. Why it stopped short, if it did.
std::optional<Stop> runConverter(iconv_t cd, const char* input, size_t size, std::string& utf8)
{
    char* in = const_cast<char*>(input);
    size_t inLeft = size;
    for (;;) {
        const size_t used = utf8.size();
        utf8.resize(used + inLeft * 4 + 16);
        char* out = utf8.data() + used;
        size_t outLeft = utf8.size() - used;
        const size_t result = input ? iconv(cd, &in, &inLeft, &out, &outLeft) : iconv(cd, nullptr, nullptr, &out, &outLeft);
        const int error = result == static_cast<size_t>(-1) ? errno : 0;
        utf8.resize(utf8.size() - outLeft);
        if (error == 0)
            return std::nullopt;
        if (error != E2BIG)
            return Stop{error};
    }
}

using Kind = ConversionFailure::Kind;

AsciiMapping mappingOfAscii(iconv_t cd)
{
    AsciiMapping mapping;
    for (int byte = 0; byte < 0x80; ++byte) {
        const char alone = static_cast<char>(byte);
        std::string utf8;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::optional<Stop> stop = runConverter(cd, &alone, 1, utf8);
        if (!stop)
            stop = runConverter(cd, nullptr, 0, utf8);
        // An incomplete byte starts an escape sequence and a byte that makes
        // nothing is a shift function: both stay the converter's business.
        if (stoppedWith(stop, EILSEQ))
            mapping[byte] = std::string();
        else if (!stop && !utf8.empty() && utf8 != std::string(1, alone))
            mapping[byte] = utf8;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return mapping;
}

// An input that ends inside a character is not valid.
Stop invalidAtTheEnd(Stop stop)
{
    return stop.error == EINVAL ? Stop{EILSEQ} : stop;
}

// The converter takes the whole text in one call. Why it stopped short, if it
// did; EILSEQ when the text is not valid.
std::optional<Stop> convertWhole(iconv_t cd, const std::string& text, std::string& utf8)
{
    if (const std::optional<Stop> stop = runConverter(cd, text.data(), text.size(), utf8))
        return invalidAtTheEnd(*stop);
    return runConverter(cd, nullptr, 0, utf8);
}

// The converter takes one character at a time, so that a byte below 0x80
// standing on its own is told from one inside a character (0x5C is the second
// byte of 0x95 0x5C in Shift_JIS) and kept. The converter is reset only right
// after such a byte, so a shift state or a letter held back for a following
// tone mark survives. Why it stopped short, if it did; EILSEQ when the text is
// not valid.
std::optional<Stop> convertByCharacter(iconv_t cd, const std::string& text, const AsciiMapping& mapping, std::string& utf8)
{
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<uint8_t>(text[at]);
        const size_t before = utf8.size();
        // The shortest run of bytes the converter takes is one character.
        size_t length = 1;
        std::optional<Stop> stop;
        while (stoppedWith(stop = runConverter(cd, text.data() + at, length, utf8), EINVAL) && at + length < text.size())
            ++length;
        if (stoppedWith(stop, EILSEQ) && length == 1 && byte < 0x80) {
            utf8 += static_cast<char>(byte);
            ++at;
            continue;
        }
        if (stop)
            return invalidAtTheEnd(*stop);
        if (length == 1 && byte < 0x80 && mapping[byte] && !mapping[byte]->empty()) {
            // The converter may hold the byte's character back (TCVN5712-1
            // holds a letter until it sees whether a tone mark follows): once
            // it has written out what it holds, its output ends with the
            // byte's mapping. Writing out also resets it, which loses nothing:
            // it read the byte as the one-byte character its initial state
            // makes of it, and a tone mark must not join the byte now kept.
            if (const std::optional<Stop> flushed = runConverter(cd, nullptr, 0, utf8))
                return flushed;
            const std::string& mapped = *mapping[byte];
            if (utf8.size() - before >= mapped.size() && utf8.ends_with(mapped))
                utf8.replace(utf8.size() - mapped.size(), mapped.size(), 1, static_cast<char>(byte));
        }
        at += length;
    }
    return runConverter(cd, nullptr, 0, utf8);
}

} // namespace

Conversion convertToUtf8(const std::string& text, const std::string& encoding)
{
    // glibc's UTF-8 converter lets 5- and 6-byte forms and code points above
    // U+10FFFF through: for UTF-8 the check is the whole conversion.
    if (encoding == "UTF-8")
        return isValidUtf8(text) ? Conversion(text) : Conversion(ConversionFailure{Kind::NotValid, encoding});

    errno = 0;
    const iconv_t opened = iconv_open("UTF-8", encoding.c_str());
    if (opened == reinterpret_cast<iconv_t>(-1)) {
        // EINVAL: no converter for that pair, as when the gconv modules are missing.
        return ConversionFailure{errno == EINVAL ? Kind::Unsupported : Kind::NotSetUp, encoding, errno};
    }
    IconvPtr cd(opened);

    const AsciiMapping mapping = mappingOfAscii(cd.get());
    const bool keepsAscii = std::none_of(mapping.begin(), mapping.end(), [](const auto& m) { return m.has_value(); });
    std::string utf8;
    const std::optional<Stop> stop =
        keepsAscii ? convertWhole(cd.get(), text, utf8) : convertByCharacter(cd.get(), text, mapping, utf8);
    if (stoppedWith(stop, EILSEQ) || (!stop && !isValidUtf8(utf8)))
        return ConversionFailure{Kind::NotValid, encoding};
    if (stop)
        return ConversionFailure{Kind::Failed, encoding, stop->error};
    return utf8;
}

Conversion convertFromLocale(const std::string& text)
{
    // A locale's charset has no shift states (glibc's charmaps cannot describe
    // them), so a text of ASCII bytes alone is made of one-byte characters,
    // which come through unchanged: it is its own UTF-8, and neither the
    // locale nor a converter need be looked up. That is most runs.
    if (isAscii(text))
        return text;
    return convertToUtf8(text, localeEncoding());
}
