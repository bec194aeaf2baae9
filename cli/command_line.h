#pragma once

#include "checks.h"

#include <optional>
#include <string>
#include <tclap/CmdLine.h>
#include <vector>

// The -d option. Added last, it is offered every argument before the others
// and refuses a token that glues other letters to a switch: the parser would
// read "-lh" or "-dhello" as -h, print the usage and end with status 0, as
// if a picture had been made.
class DataArg : public TCLAP::ValueArg<std::string> {
public:
    explicit DataArg(TCLAP::CmdLine& parser);
    bool processArg(int* i, std::vector<std::string>& args) override;

private:
    bool gluesLettersToASwitch(const std::string& token) const;
    TCLAP::CmdLine& parser_;
};

// The parser and its five options.
class CommandLine {
public:
    explicit CommandLine(const std::string& version);
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Reads the arguments. When the run ends here (the usage, the version or
    // a parse error, which the parser has printed), the exit status.
    std::optional<int> parse(int argc, char** argv);

    OptionValues values() const;

    // The option as the parser names it, "-w (--width)".
    std::string label(Option option) const;

    TCLAP::CmdLineInterface& parser() { return parser_; }

private:
    TCLAP::CmdLine parser_;
    TCLAP::ValueArg<unsigned int> border_;
    TCLAP::ValueArg<std::string> level_;
    TCLAP::ValueArg<unsigned int> width_;
    TCLAP::ValueArg<std::string> fileName_;
    DataArg data_;
};
