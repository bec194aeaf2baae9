#include "checks.h"

#include "symbol/encode.h"
#include "picture/picture.h"
#include "output/save.h"
#include "symbol/utf8.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <tclap/CmdLine.h>

namespace {

// One run: parse, check, encode, draw, write. Returns the exit status.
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
    // Ends the process itself after --help, --version or a parse error.
    commandLine.parse(argc, argv);

    const std::string text = dataArg.getValue();
    const std::string fileName = fileNameArg.getValue();
    const uint32_t width = widthArg.getValue();
    const uint32_t border = borderArg.getValue();
    const std::string level = levelArg.getValue();

    if (!checkOptionValues(text, width, border, fileName, level, commandLine))
        return 1;

    Encoding encoding = encodeSymbol(text, level, localeEncoding());
    if (!encoding.symbol) {
        std::cout << encoding.problem << std::endl;
        return 1;
    }
    if (!checkSymbolFits(*encoding.symbol, width, border))
        return 1;

    SymbolPicture picture = renderSymbolPicture(std::move(encoding.symbol), width, border);
    if (const std::optional<std::string> failure = saveSymbolPicture(picture, fileName)) {
        reportWriteFailure(fileName, *failure);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A file-size limit then fails the write (EFBIG) and we clean up, rather
    // than being killed with a temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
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
