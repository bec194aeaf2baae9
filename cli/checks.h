#pragma once

#include <cstdint>
#include <qrencode.h>
#include <string>
#include <tclap/CmdLine.h>

// The limits the parser cannot express. The first value out of bounds is
// reported on standard output and the run may not go on.
bool checkOptionValues(const std::string& text, uint32_t width, uint32_t border, const std::string& fileName,
                       const std::string& level, TCLAP::CmdLineInterface& commandLine);

// The invalid-value report for the option with this label, as in "-w (--width)".
void reportBadArgument(const std::string& label, TCLAP::CmdLineInterface& commandLine);

// A symbol with more modules per side than the picture has pixels for would
// lose modules and not scan: that is reported, with the width it needs and the
// width from which it scans reliably.
bool checkSymbolFits(const QRcode& symbol, uint32_t width, uint32_t border);
