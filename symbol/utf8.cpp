#include "utf8.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <memory>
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

} // namespace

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

std::optional<std::string> convertToUtf8(const std::string& text, const std::string& encoding)
{
    iconv_t opened = iconv_open("UTF-8", encoding.c_str());
    if (opened == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    IconvPtr cd(opened);

    // Four output bytes per input byte covers every encoding iconv knows;
    // the loop still grows the buffer should one ever need more.
    std::string utf8(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    size_t used = 0;
    for (bool flushing = false;;) {
        char* out = utf8.data() + used;
        size_t outLeft = utf8.size() - used;
        // A null input asks a stateful encoding to close its shift state.
        size_t result = flushing ? iconv(cd.get(), nullptr, nullptr, &out, &outLeft)
                                 : iconv(cd.get(), &in, &inLeft, &out, &outLeft);
        used = utf8.size() - outLeft;
        if (result != static_cast<size_t>(-1)) {
            if (flushing)
                break;
            flushing = true;
            continue;
        }
        if (errno != E2BIG)
            return std::nullopt; // EILSEQ: invalid byte; EINVAL: text ends mid-character
        utf8.resize(utf8.size() * 2);
    }
    utf8.resize(used);
    return utf8;
}
