#include "command_line.h"

#include <algorithm>
#include <string_view>

namespace {

std::string pixelRange(uint32_t lowest, uint32_t highest)
{
    return "{" + std::to_string(lowest) + "--" + std::to_string(highest) + "Pixel}";
}

std::string borderHelp()
{
    return "Width of border." + pixelRange(minimumBorder, maximumBorder) + " default: " +
           std::to_string(defaultBorder) + "Pixel";
}

std::string levelHelp()
{
    std::string letters;
    for (const auto& [letter, level] : levelLetters)
        letters += std::string(letters.empty() ? "" : ",") + letter;
    return "Qr-code level.{" + letters + "} default: " + defaultLevel;
}

std::string widthHelp()
{
    return "Save the image width." + pixelRange(minimumWidth, maximumWidth) + " default: " +
           std::to_string(defaultWidth) + "Pixel";
}

std::string fileNameHelp()
{
    return std::string("Save the image filename.{image type:png,jpg,bmp} default: ") + defaultFileName;
}

} // namespace

// The parser takes a value from the next argument, or from the text after
// the first blank of the option's own argument ("-w 300" as one argument).
template <typename T>
bool TypedValueArg<T>::processArg(int* i, std::vector<std::string>& args)
{
    const int at = *i;
    const std::string token = args[size_t(at)];
    if (!TCLAP::ValueArg<T>::processArg(i, args))
        return false;
    if (*i == at) {
        const size_t blank = token.find(TCLAP::Arg::delimiter());
        typed_ = {token.substr(0, blank), token.substr(blank + 1)};
    } else {
        typed_ = {token, args[size_t(*i)]};
    }
    return true;
}

template class TypedValueArg<unsigned int>;
template class TypedValueArg<std::string>;

DataArg::DataArg(TCLAP::CmdLine& parser)
    : TypedValueArg("d", "data", "Barcode data.", true, "", "string"), parser_(parser)
{
}

bool DataArg::processArg(int* i, std::vector<std::string>& args)
{
    if (!TCLAP::Arg::ignoreRest() && gluesLettersToASwitch(args[*i]))
        throw TCLAP::CmdLineParseException("Couldn't find match for argument", args[*i]);
    return TypedValueArg::processArg(i, args);
}

// A token of one dash and several characters, with no blank (which would
// make it an option and its value), holding a switch's letter and some other
// character. A row of switch letters alone ("-hh") stays the parser's.
bool DataArg::gluesLettersToASwitch(const std::string& token) const
{
    if (token.size() < 3 || token[0] != '-' || token[1] == '-' || token.find(TCLAP::Arg::delimiter()) != token.npos)
        return false;
    std::string switchLetters;
    for (TCLAP::Arg* arg : parser_.getArgList()) {
        const std::string& flag = arg->getFlag();
        if (dynamic_cast<TCLAP::SwitchArg*>(arg) && flag.size() == 1 && flag != "-")
            switchLetters += flag;
    }
    const std::string_view letters = std::string_view(token).substr(1);
    const auto isSwitch = [&](char letter) { return switchLetters.find(letter) != std::string::npos; };
    return std::any_of(letters.begin(), letters.end(), isSwitch) &&
           !std::all_of(letters.begin(), letters.end(), isSwitch);
}

CommandLine::CommandLine(const std::string& version)
    : parser_("Example: velmora.exe -d \"https://example.com\" -f youqrcode.png", ' ', version, true),
      border_("b", "border", borderHelp(), false, defaultBorder, "int"),
      level_("l", "level", levelHelp(), false, defaultLevel, "string"),
      width_("w", "width", widthHelp(), false, defaultWidth, "int"),
      fileName_("f", "filename", fileNameHelp(), false, defaultFileName, "fileNameString"),
      data_(parser_)
{
    // The parser lists its entries newest first: -d, -f, -w, -l, -b.
    for (TCLAP::Arg* option : std::initializer_list<TCLAP::Arg*>{&border_, &level_, &width_, &fileName_, &data_})
        parser_.add(option);
}

// The parser prints the usage, the version or its failure report itself and
// then hands back the status the run ends with, rather than calling exit(),
// so that every run ends in main.
std::optional<int> CommandLine::parse(int argc, char** argv)
{
    parser_.setExceptionHandling(false);
    try {
        try {
            parser_.parse(argc, argv);
        } catch (TCLAP::ArgException& e) {
            parser_.getOutput()->failure(parser_, e);
        }
    } catch (TCLAP::ExitException& ending) {
        return ending.getExitStatus();
    }
    return std::nullopt;
}

OptionValues CommandLine::values() const
{
    return {data_.getValue(), fileName_.getValue(), width_.getValue(), border_.getValue(), level_.getValue()};
}

CommandLine::Given CommandLine::given(Option option) const
{
    switch (option) {
    case Option::Text:
        return {data_, data_.typed()};
    case Option::Width:
        return {width_, width_.typed()};
    case Option::Border:
        return {border_, border_.typed()};
    case Option::FileName:
        return {fileName_, fileName_.typed()};
    case Option::Level:
        break;
    }
    return {level_, level_.typed()};
}

std::string CommandLine::label(Option option) const
{
    return given(option).argument.toString();
}

const TypedOption& CommandLine::typed(Option option) const
{
    return given(option).typed;
}
