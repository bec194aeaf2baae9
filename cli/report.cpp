/*
 * Writes every failure report a run can end with. A refusal goes to standard output first, as a
 * parse-error block in the parser's layout or, for an over-long text, as one line. An exact reason
 * naming what was typed then goes to standard error. Conversion, encoding and picture failures go
 * to standard output, write failures to both, and lost output and escaped exceptions to standard
 * error. Names and values echoed back pass through quotedName or shownNumber.
 */
#include "report.h"

#include "request.h"

#include "formats/extension.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <tclap/StdOutput.h>

namespace {

// The fewest whole pixels per module at which every picture of bench/scan's
// sweep was read back by both zxing-cpp and zbar; narrower modules, drawn
// unevenly at an exact picture size, failed now and then.
constexpr uint32_t reliablePixelsPerModule = 7;


// The parser's brief usage is only reachable from an output class.
class UsageText : public TCLAP::StdOutput {
public:
    // Runs the protected _shortUsage into a string stream, so reportBadArgument can split the
    // brief usage into lines and print each one through printLine.
    std::string brief(TCLAP::CmdLineInterface& parser) const
    {
        std::ostringstream text;
        _shortUsage(parser, text);
        return text.str();
    }
};

// The level by its letter, upper-cased: "L", "M", "Q", "H". A request's
// level always comes from this table.
std::string levelName(CorrectionLevel level)
{
    const auto entry = std::find_if(std::begin(levelLetters), std::end(levelLetters),
                                    [level](const auto& letter) { return letter.second == level; });
    assert(entry != std::end(levelLetters));
    // The table's letters are lower-case, since levelForLetter matches only lowered input, so
    // subtracting 'a' and adding 'A' turns 'q' into 'Q'.
    return std::string(1, static_cast<char>(entry->first - 'a' + 'A'));
}

void printLine(const std::string& line)
{
    std::cout << line << std::endl;
}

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
        // A C1 control, U+0080 to U+009F, is 0xC2 followed by 0x80 to 0x9F in UTF-8; masking the
        // second byte with 0xE0 and comparing with 0x80 accepts exactly that range.
        const bool c1 = byte == 0xC2 && i + 1 < name.size() && (static_cast<uint8_t>(name[i + 1]) & 0xE0) == 0x80;
        // The number of bytes to escape here: 2 for a C1 pair, 1 for a C0 byte or DEL, and 0 for
        // anything printed as it is.
        const size_t control = c1 ? 2 : (byte < 0x20 || byte == 0x7F) ? 1 : 0;
        if (control == 0) {
            // Leaving an escape run appends two quotes: the first closes $'...' and the second
            // reopens a plain quote, so "a\nb" becomes 'a'$'\n''b'.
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
            // Bytes 7 to 13 take the letters a, b, t, n, v, f, r. Every other control byte,
            // including both bytes of a C1 pair, becomes three octal digits, so 0xC2 0x85 gives
            // \302\205; escape's five bytes hold these and the terminator.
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

// A number shown as typed when it holds nothing a terminal could misread;
// anything else is quoted as a name is.
std::string shownNumber(const std::string& typed)
{
    // Digits and signs alone print bare, so "-5" stays -5; an empty value is quoted and shows as
    // ''.
    const bool plain = !typed.empty() && typed.find_first_not_of("0123456789+-") == std::string::npos;
    return plain ? typed : quotedName(typed);
}

std::string pixelRange(const char* what, uint32_t lowest, uint32_t highest)
{
    return "the " + std::string(what) + " must be " + std::to_string(lowest) + " to " + std::to_string(highest) +
           " pixels";
}

// "l, m, q or h", or ".png, ... or .bmp".
template <typename Entries, typename Name>
std::string oneOf(const Entries& entries, Name name)
{
    std::string list;
    const size_t count = std::size(entries);
    for (size_t i = 0; i < count; ++i)
        list += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + name(entries[i].first);
    return list;
}

// The one line that says what was typed and what the option takes, after
// the refusal's report: "-w 50: the width must be 100 to 1000 pixels".
std::string refusalReason(const Refusal& refusal, const TypedOption& typed)
{
    switch (refusal.option) {
    case Option::Text:
        return typed.name + ": the text is " + std::to_string(typed.value.size()) + " bytes as typed; at most " +
               std::to_string(maximumTextBytes) + " are accepted";
    case Option::Width:
        return typed.name + " " + shownNumber(typed.value) + ": " + pixelRange("width", minimumWidth, maximumWidth);
    case Option::Border:
        return typed.name + " " + shownNumber(typed.value) + ": " +
               pixelRange("border", minimumBorder, maximumBorder);
    case Option::FileName: {
        const std::string extensions =
            "the name must end in " + oneOf(pictureExtensions, [](std::string_view e) { return "." + std::string(e); });
        return typed.name + " " + quotedName(typed.value) + ": " +
               (typed.value == "-" ? "velmora writes files only, not to standard output; " + extensions : extensions);
    }
    case Option::Level:
        break;
    }
    // Option::Level breaks out of the switch to end here, so every path through the function
    // returns.
    return typed.name + " " + quotedName(typed.value) + ": the level must be " +
           oneOf(levelLetters, [](char letter) { return std::string(1, letter); });
}

std::string writeFailureReason(const WriteFailure& failure)
{
    switch (failure.kind) {
    case WriteFailure::Kind::NotRegularFile:
        return "Not a regular file";
    case WriteFailure::Kind::System:
        break;
    }
    return std::strerror(failure.error);
}

std::string saveFailureReason(const SaveFailure& failure)
{
    if (const auto* load = std::get_if<LoadFailure>(&failure))
        return load->library + " could not be loaded: " + load->reason;
    if (const auto* format = std::get_if<FormatFailure>(&failure))
        return format->library + " could not make the picture: " + format->reason;
    // Any SaveFailure that is neither a LoadFailure nor a FormatFailure is read as a WriteFailure.
    return writeFailureReason(std::get<WriteFailure>(failure));
}

} // namespace

// Prints the parser's parse-error layout for the option's label, with the same lines for every
// refused option, then the brief usage line by line, all on standard output.
void reportBadArgument(const std::string& label, TCLAP::CmdLineInterface& parser)
{
    printLine("PARSE ERROR: Argument: " + label);
    printLine("             Missing a value for this argument!");
    printLine(" ");
    printLine("Brief USAGE:");
    std::istringstream usage(UsageText().brief(parser));
    for (std::string line; std::getline(usage, line);)
        printLine(line);
    printLine(" ");
    printLine("For complete USAGE and HELP type:");
    printLine("   velmora --help");
}

void reportRefusal(const Refusal& refusal, CommandLine& commandLine)
{
    // An over-long text gets its own single line in place of the parse-error block; both kinds
    // then add the exact reason on standard error.
    if (refusal.kind == Refusal::Kind::TextTooLong)
        printLine("Error: The string you entered is too long. The maximum length is " +
                  std::to_string(maximumTextBytes) + " characters.");
    else
        reportBadArgument(commandLine.label(refusal.option), commandLine.parser());
    std::cerr << "velmora: " << refusalReason(refusal, commandLine.typed(refusal.option)) << std::endl;
}

void reportConversionFailure(const ConversionFailure& failure)
{
    const std::string conversion =
        "Error: The conversion from the locale's character encoding (" + failure.encoding + ") to UTF-8";
    switch (failure.kind) {
    case ConversionFailure::Kind::NotValid:
        printLine("Error: The text is not valid in the locale's character encoding (" + failure.encoding + ").");
        break;
    case ConversionFailure::Kind::Unsupported:
        printLine(conversion + " could not be set up: the system does not support it.");
        break;
    case ConversionFailure::Kind::NotSetUp:
        printLine(conversion + " could not be set up: " + std::strerror(failure.error) + ".");
        break;
    case ConversionFailure::Kind::Failed:
        printLine(conversion + " failed: " + std::strerror(failure.error) + ".");
        break;
    }
}

void reportEncodingFailure(const EncodingFailure& failure, CorrectionLevel level)
{
    switch (failure.kind) {
    case EncodingFailure::Kind::Empty:
        printLine("Error: The text is empty; there is nothing to encode.");
        break;
    case EncodingFailure::Kind::TooLong:
        printLine("Error: The text is too long for a QR code at level " + levelName(level) +
                  ": it is " + std::to_string(failure.bytes) + " bytes in UTF-8, at most " +
                  std::to_string(failure.capacity) + " fit.");
        break;
    case EncodingFailure::Kind::Failed:
        printLine(std::string("Error: The text could not be encoded: ") + std::strerror(failure.error) + ".");
        break;
    }
}

void reportPictureFailure(const PictureFailure& failure, uint32_t width, uint32_t border)
{
    const uint64_t modules = failure.modulesPerSide;
    // The sums are taken in 64 bits, so a large module count or border cannot wrap. With 25
    // modules per side and a border of 10, the least width is 25 + 20 = 45 and the reliable one is
    // 7 × 25 + 20 = 195, which is suggested only when it is within maximumWidth.
    const uint64_t reliableWidth = reliablePixelsPerModule * modules + 2 * uint64_t{border};
    const std::string reliably = reliableWidth <= maximumWidth
        ? std::to_string(reliableWidth) + " or more scans reliably."
        : "even the largest width, " + std::to_string(maximumWidth) + ", gives it fewer than the " +
            std::to_string(reliablePixelsPerModule) + " pixels per module that scan reliably.";
    printLine("Error: The width " + std::to_string(width) + " is too small for this text: its symbol has " +
              std::to_string(modules) + " modules per side and needs a width of at least " +
              std::to_string(modules + 2 * uint64_t{border}) + " pixels with a border of " + std::to_string(border) +
              "; " + reliably);
}

void reportWriteFailure(const std::string& fileName, const SaveFailure& failure)
{
    // The exact reason, with the quoted file name, goes to standard error; the fixed line that
    // follows goes to standard output.
    std::cerr << "velmora: cannot write " << quotedName(fileName) << ": " << saveFailureReason(failure) << std::endl;
    printLine("Cannot write to the file. Device is read-only or does not exist?");
}

void reportLostOutput(const WriteFailure& failure)
{
    std::cerr << "velmora: write error: " << writeFailureReason(failure) << std::endl;
}

void reportUnexpected(const std::exception& exception)
{
    std::cerr << "Exception caught: " << exception.what() << "\n";
}

void reportUnexpected()
{
    std::cerr << "Exception of unknown type!\n";
}
