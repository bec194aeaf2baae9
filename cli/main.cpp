#include "checks.h"
#include "report.h"
#include "standard_output.h"

#include "file/save.h"
#include "picture/picture.h"
#include "symbol/convert.h"
#include "symbol/encode.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <optional>
#include <tclap/CmdLine.h>

namespace {

// The parser prints the usage, the version or its failure report itself and
// then hands back the status the run ends with, rather than calling exit(),
// so that every run ends in main.
std::optional<int> parseCommandLine(TCLAP::CmdLine& commandLine, int argc, char** argv)
{
    commandLine.setExceptionHandling(false);
    try {
        try {
            commandLine.parse(argc, argv);
        } catch (TCLAP::ArgException& e) {
            commandLine.getOutput()->failure(commandLine, e);
        }
    } catch (TCLAP::ExitException& ending) {
        return ending.getExitStatus();
    }
    return std::nullopt;
}

// One run: parse, check, convert, encode, draw, write. Returns the exit status.
int run(int argc, char** argv)
{
    TCLAP::CmdLine commandLine("Example: velmora.exe -d \"https://example.com\" -f youqrcode.png", ' ',
                               VELMORA_VERSION, true);
    TCLAP::ValueArg<unsigned int> borderArg("b", "border", "Width of border.{2--20Pixel} default: 2Pixel", false, 2,
                                            "int", commandLine);
    TCLAP::ValueArg<std::string> levelArg("l", "level", "Qr-code level.{l,m,q,h} default: m", false, "m", "string",
                                          commandLine);
    TCLAP::ValueArg<unsigned int> widthArg("w", "width", "Save the image width.{100--1000Pixel} default: 200Pixel",
                                           false, 200, "int", commandLine);
    TCLAP::ValueArg<std::string> fileNameArg("f", "filename",
                                             "Save the image filename.{image type:png,jpg,bmp} default: qrcode.png",
                                             false, "qrcode.png", "fileNameString", commandLine);
    TCLAP::ValueArg<std::string> dataArg("d", "data", "Barcode data.", true, "", "string", commandLine);
    if (const std::optional<int> ending = parseCommandLine(commandLine, argc, argv))
        return *ending;

    const std::string text = dataArg.getValue();
    const std::string fileName = fileNameArg.getValue();
    const uint32_t width = widthArg.getValue();
    const uint32_t border = borderArg.getValue();
    const std::string level = levelArg.getValue();

    if (!checkOptionValues(text, width, border, fileName, level, commandLine))
        return 1;

    const Conversion conversion = convertFromLocale(text);
    if (!conversion.utf8) {
        std::cout << conversion.problem << std::endl;
        return 1;
    }
    Encoding encoding = encodeSymbol(*conversion.utf8, level);
    if (!encoding.symbol) {
        std::cout << encoding.problem << std::endl;
        return 1;
    }
    if (!checkSymbolFits(*encoding.symbol, width, border))
        return 1;

    SymbolPicture picture = renderSymbolPicture(std::move(encoding.symbol), width, border);
    const PictureFormat format = *formatForExtension(fileExtension(fileName));
    if (const std::optional<WriteFailure> failure = saveSymbolPicture(picture, format, fileName)) {
        reportWriteFailure(fileName, *failure);
        return 1;
    }
    return 0;
}

// run(), with the last word on anything that escapes it.
int runReportingExceptions(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (TCLAP::ArgException& e) {
        std::cout << "ERROR: " << e.error() << " " << e.argId() << std::endl;
    } catch (std::exception& e) {
        std::cerr << "Exception caught: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "Exception of unknown type!\n";
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // A file-size limit then fails the write (EFBIG) and we clean up, rather
    // than being killed with a temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    StandardOutput output;
    const int status = runReportingExceptions(argc, argv);
    // Output that never arrived is a failure, whatever the run did.
    if (const std::optional<std::string> failure = output.close()) {
        std::cerr << "velmora: write error: " << *failure << std::endl;
        return 1;
    }
    return status;
}
