/*
 * Collects the command examples that the README's fenced blocks and the manual page's .EX to .EE
 * sections hold, each tagged with its file name and the line of its opening mark. Both readers
 * first split the file into lines. The manual page's reader also turns each line's roff escapes
 * into the characters the page shows.
 */
#include "documented_commands.h"

#include "run_program.h"

#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

// Returns the lines without their newlines. A last line that has no newline still counts, and
// empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The escapes the manual page's examples use, and what the page shows.
std::string resolveEscapes(const std::string& line, const std::string& where)
{
    // These are tried in order at each backslash, and the first that matches wins: in a\(aqb the
    // \(aq becomes ', giving a'b, and \& becomes nothing.
    static const std::pair<std::string, std::string> escapes[] = {
        {"\\-", "-"}, {"\\e", "\\"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\(rs", "\\"}, {"\\(ti", "~"}, {"\\&", ""},
    };
    std::string shown;
    for (size_t i = 0; i < line.size();) {
        if (line[i] != '\\') {
            shown += line[i++];
            continue;
        }
        bool known = false;
        for (const auto& [escape, character] : escapes) {
            // compare stops at the line's end, so a backslash too near the end matches no longer
            // escape and throws.
            if (line.compare(i, escape.size(), escape) == 0) {
                shown += character;
                i += escape.size();
                known = true;
                break;
            }
        }
        if (!known)
            throw std::runtime_error(where + ": an escape the test does not know: " + line.substr(i));
    }
    return shown;
}

} // namespace

std::vector<CommandBlock> readmeCommandBlocks(const std::string& path)
{
    const std::vector<std::string> lines = linesOf(readFile(path));
    std::vector<CommandBlock> blocks;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].starts_with("```"))
            continue;
        // A bare fence gives an empty mark, which is neither sh, console nor text, so it throws.
        const std::string mark = lines[i].substr(3);
        // rfind gives npos on a path without a slash, and npos + 1 wraps to 0, so the whole path
        // is kept.
        const std::string where = path.substr(path.rfind('/') + 1) + ":" + std::to_string(i + 1);
        std::string text;
        // The loop stops on the closing fence, and the outer loop's ++i then steps past it, so
        // that fence is never taken as an opening one. An unclosed block runs to the file's end.
        for (++i; i < lines.size() && !lines[i].starts_with("```"); ++i)
            text += lines[i] + "\n";
        if (mark == "sh")
            blocks.push_back({CommandBlock::Kind::Commands, where, text});
        else if (mark == "console")
            blocks.push_back({CommandBlock::Kind::Session, where, text});
        else if (mark != "text")
            throw std::runtime_error(where + ": a block marked neither sh, console nor text: '" + mark + "'");
    }
    return blocks;
}

std::vector<CommandBlock> manualCommandBlocks(const std::string& path)
{
    const std::vector<std::string> lines = linesOf(readFile(path));
    std::vector<CommandBlock> blocks;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != ".EX")
            continue;
        const std::string where = path.substr(path.rfind('/') + 1) + ":" + std::to_string(i + 1);
        std::string text;
        for (++i; i < lines.size() && lines[i] != ".EE"; ++i)
            text += resolveEscapes(lines[i], where) + "\n";
        blocks.push_back({CommandBlock::Kind::Commands, where, text});
    }
    return blocks;
}
