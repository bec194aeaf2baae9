#include "checks.h"

#include "formats/extension.h"
#include "symbol/lowercase.h"

#include <iostream>
#include <sstream>
#include <tclap/StdOutput.h>

namespace {

constexpr size_t maximumTextBytes = 784;
constexpr uint32_t maximumWidth = 1000;
// The fewest whole pixels per module at which every picture of bench/scan's
// sweep was read back by both zxing-cpp and zbar; narrower modules, drawn
// unevenly at an exact picture size, failed now and then.
constexpr uint32_t reliablePixelsPerModule = 7;

// The parser's brief usage is only reachable from an output class.
class UsageText : public TCLAP::StdOutput {
public:
    std::string brief(TCLAP::CmdLineInterface& commandLine) const
    {
        std::ostringstream text;
        _shortUsage(commandLine, text);
        return text.str();
    }
};

void printLine(const std::string& line)
{
    std::cout << line << std::endl;
}

} // namespace

void reportBadArgument(const std::string& label, TCLAP::CmdLineInterface& commandLine)
{
    printLine("PARSE ERROR: Argument: " + label);
    printLine("             Missing a value for this argument!");
    printLine(" ");
    printLine("Brief USAGE:");
    std::istringstream usage(UsageText().brief(commandLine));
    for (std::string line; std::getline(usage, line);)
        printLine(line);
    printLine(" ");
    printLine("For complete USAGE and HELP type:");
    printLine("   velmora --help");
}

bool checkOptionValues(const std::string& text, uint32_t width, uint32_t border, const std::string& fileName,
                       const std::string& level, TCLAP::CmdLineInterface& commandLine)
{
    if (text.size() > maximumTextBytes) {
        printLine("Error: The string you entered is too long. The maximum length is 784 characters.");
        return false;
    }
    if (width < 100 || width > maximumWidth) {
        reportBadArgument("-w (--width)", commandLine);
        return false;
    }
    if (border < 2 || border > 20) {
        reportBadArgument("-b (--border)", commandLine);
        return false;
    }
    if (!formatForExtension(fileExtension(fileName))) {
        reportBadArgument("-f (--filename)", commandLine);
        return false;
    }
    const std::string letter = lowerCased(level);
    if (letter != "l" && letter != "m" && letter != "q" && letter != "h") {
        reportBadArgument("-l (--level)", commandLine);
        return false;
    }
    return true;
}

bool checkSymbolFits(const QRcode& symbol, uint32_t width, uint32_t border)
{
    const auto modules = static_cast<uint32_t>(symbol.width);
    if (modules <= width - 2 * border)
        return true;
    const uint32_t reliableWidth = reliablePixelsPerModule * modules + 2 * border;
    const std::string reliably = reliableWidth <= maximumWidth
        ? std::to_string(reliableWidth) + " or more scans reliably."
        : "even the largest width, " + std::to_string(maximumWidth) + ", gives it fewer than the " +
            std::to_string(reliablePixelsPerModule) + " pixels per module that scan reliably.";
    printLine("Error: The width " + std::to_string(width) + " is too small for this text: its symbol has " +
              std::to_string(modules) + " modules per side and needs a width of at least " +
              std::to_string(modules + 2 * border) + " pixels with a border of " + std::to_string(border) + "; " +
              reliably);
    return false;
}
