#pragma once

#include <string>
#include <vector>

// A block of commands as a user copies it from the README or the manual page.
struct CommandBlock {
    enum class Kind {
        Commands, // lines to run: a README block marked sh, a manual page example
        Session,  // "$ command" lines, each followed by what it prints (marked console)
    };
    Kind kind;
    std::string where; // "README.md:31"
    std::string text;  // the manual page's escapes resolved
};

// Every block of the README marked sh or console. Throws where a fenced
// block is marked as neither nor as text (what a command prints), so that no
// block of commands goes unmarked and unrun.
std::vector<CommandBlock> readmeCommandBlocks(const std::string& path);

// Every example of the manual page (.EX to .EE), its roff escapes resolved
// to the characters the page shows. Throws on an escape it does not know.
std::vector<CommandBlock> manualCommandBlocks(const std::string& path);
