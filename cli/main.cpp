#include "checks.h"
#include "command_line.h"
#include "report.h"
#include "standard_output.h"

#include "formats/save.h"
#include "picture/picture.h"
#include "symbol/convert.h"
#include "symbol/encode.h"

#include <csignal>
#include <exception>
#include <optional>

namespace {

// Convert, encode, draw, save. Returns the exit status.
int makePicture(const Request& request)
{
    const Conversion utf8 = convertFromLocale(request.text);
    if (!utf8) {
        reportConversionFailure(utf8.failure());
        return 1;
    }
    Encoding modules = encodeSymbol(*utf8, request.level);
    if (!modules) {
        reportEncodingFailure(modules.failure(), request.level);
        return 1;
    }
    Result<SymbolPicture, PictureFailure> picture =
        renderSymbolPicture(std::move(*modules), request.width, request.border);
    if (!picture) {
        reportPictureFailure(picture.failure(), request.width, request.border);
        return 1;
    }
    if (const std::optional<SaveFailure> failure = saveSymbolPicture(*picture, request.format, request.fileName)) {
        reportWriteFailure(request.fileName, *failure);
        return 1;
    }
    return 0;
}

// One run: parse, check, then make the picture. Returns the exit status.
int run(int argc, char** argv)
{
    CommandLine commandLine(VELMORA_VERSION);
    if (const std::optional<int> ending = commandLine.parse(argc, argv))
        return *ending;
    const Result<Request, Refusal> request = checkOptionValues(commandLine.values());
    if (!request) {
        reportRefusal(request.failure(), commandLine);
        return 1;
    }
    return makePicture(*request);
}

// run(), with the last word on anything that escapes it.
int runReportingExceptions(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (std::exception& e) {
        reportUnexpected(e);
    } catch (...) {
        reportUnexpected();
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
    if (const std::optional<WriteFailure> failure = output.close()) {
        reportLostOutput(*failure);
        return 1;
    }
    return status;
}
