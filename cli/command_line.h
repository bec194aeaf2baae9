#pragma once

#include "checks.h"

#include <optional>
#include <string>
#include <tclap/CmdLine.h>
#include <vector>

// An option as the user typed it: its name as given ("-w" or "--width") and
// its value before the parser read anything from it ("-5" and "0050", where
// the parser hands over 4294967291 and 50).
struct TypedOption {
    std::string name;
    std::string value;
};

// A value option that keeps what was typed for it, for a refusal to show.
template <typename T>
class TypedValueArg : public TCLAP::ValueArg<T> {
public:
    using TCLAP::ValueArg<T>::ValueArg;
    bool processArg(int* i, std::vector<std::string>& args) override;
    const TypedOption& typed() const { return typed_; }

private:
    TypedOption typed_;
};

// The -d option. Added last, it is offered every argument before the others
// and refuses a token that glues other letters to a switch: the parser would
// read "-lh" or "-dhello" as -h, print the usage and end with status 0, as
// if a picture had been made.
class DataArg : public TypedValueArg<std::string> {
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

    // The option as typed; empty where it was not given.
    const TypedOption& typed(Option option) const;

    TCLAP::CmdLineInterface& parser() { return parser_; }

private:
    // An option's parser entry and what was typed for it.
    struct Given {
        const TCLAP::Arg& argument;
        const TypedOption& typed;
    };
    Given given(Option option) const;

    TCLAP::CmdLine parser_;
    TypedValueArg<unsigned int> border_;
    TypedValueArg<std::string> level_;
    TypedValueArg<unsigned int> width_;
    TypedValueArg<std::string> fileName_;
    DataArg data_;
};
