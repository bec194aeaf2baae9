/*
 * Turns the parser's raw values into a Request or a Refusal for the first value out of bounds. It
 * checks, in order, the text's byte length, the width and border ranges, a file extension that
 * names a known picture format, and a level letter matched against levelLetters after
 * lower-casing.
 */
#include "checks.h"

#include "common/lowercase.h"

#include <optional>

namespace {

std::optional<CorrectionLevel> levelForLetter(const std::string& letter)
{
    const std::string lowered = lowerCased(letter);
    for (const auto& [name, level] : levelLetters) {
        // Only a one-character value can match here, so "mm" or an empty level gives nullopt.
        if (lowered == std::string(1, name))
            return level;
    }
    return std::nullopt;
}

Refusal badValue(Option option)
{
    return {Refusal::Kind::BadValue, option};
}

} // namespace

Result<Request, Refusal> checkOptionValues(const OptionValues& values)
{
    if (values.text.size() > maximumTextBytes)
        return Refusal{Refusal::Kind::TextTooLong, Option::Text};
    if (values.width < minimumWidth || values.width > maximumWidth)
        return badValue(Option::Width);
    if (values.border < minimumBorder || values.border > maximumBorder)
        return badValue(Option::Border);
    const std::optional<PictureFormat> format = formatForExtension(fileExtension(values.fileName));
    if (!format)
        return badValue(Option::FileName);
    const std::optional<CorrectionLevel> level = levelForLetter(values.level);
    if (!level)
        return badValue(Option::Level);
    return Request{values.text, *level, *format, values.width, values.border, values.fileName};
}
