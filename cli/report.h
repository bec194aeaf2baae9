#pragma once

#include "checks.h"
#include "command_line.h"

#include "file/write_failure.h"
#include "formats/save.h"
#include "picture/picture.h"
#include "symbol/convert.h"
#include "symbol/encode.h"

#include <exception>
#include <string>

// Every message the program words itself, on the stream it belongs to. Each
// line is flushed as it is written.

// The invalid-value report for the option with this label, as in
// "-w (--width)", on standard output.
void reportBadArgument(const std::string& label, TCLAP::CmdLineInterface& parser);

// A value out of its bounds: the report on standard output, then on
// standard error one line with the option and its value as typed and what
// the option takes.
void reportRefusal(const Refusal& refusal, CommandLine& commandLine);

// Why the text has no UTF-8, or no symbol, on standard output.
void reportConversionFailure(const ConversionFailure& failure);
void reportEncodingFailure(const EncodingFailure& failure, CorrectionLevel level);

// A symbol with more modules per side than the picture has pixels for: the
// width it needs, and the width from which it scans reliably.
void reportPictureFailure(const PictureFailure& failure, uint32_t width, uint32_t border);

// The picture that was not saved, and why: the name and the reason on
// standard error, the general message on standard output.
void reportWriteFailure(const std::string& fileName, const SaveFailure& failure);

// Standard output that was lost, on standard error.
void reportLostOutput(const WriteFailure& failure);

// The last word on an exception nothing else caught.
void reportUnexpected(const std::exception& exception);
void reportUnexpected();
