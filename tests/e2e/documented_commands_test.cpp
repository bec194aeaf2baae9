// Every command the README and the manual page show runs as written, at the
// top of a checkout with velmora installed, and leaves nothing there that git
// would list as untracked; every picture it makes scans, and what a session
// block shows is what its commands print.
#include "support/documented_commands.h"
#include "support/picture_reader.h"
#include "support/run_program.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace {

// Lines that are not run here, by how they start, and why.
struct Skip {
    std::string_view start;
    std::string_view why;
};
constexpr Skip skips[] = {
    {"./run-tests", "runs this very suite"},
    {"scripts/build-package", "builds the Debian package, as scripts/check-package does in CI"},
    {"sudo ", "changes the system as root, as scripts/check-package and scripts/check-release do in CI on a "
              "fresh Debian"},
    {"cmake -S . -B build ", "builds the program again: this suite's build stands in for build/"},
    {"cmake --build build ", "builds the program again: this suite's build stands in for build/"},
};

// A file the examples read, its last lines empty: the manual page's text
// taken from a file must keep every byte.
const std::string note = "A note\n  indented, with a tab\tand \"quotes\" 'too' $HOME\n\nthen two empty lines\n\n\n";

// What some of the pictures must hold, beyond scanning.
const std::pair<std::string, std::string> pictures[] = {
    {"note.bmp", note},
    {"hello.png", "Hello, world"},
    {"ticket 1001.png", "https://example.com/tickets/1001"},
    {"ticket 1100.png", "https://example.com/tickets/1100"},
    {"label.png", "https://example.com/tickets/1001"},
};

bool isPicture(const std::filesystem::path& file)
{
    const std::string extension = file.extension();
    for (const char* picture : {".png", ".jpg", ".jpeg", ".jfif", ".jif", ".bmp"}) {
        if (extension == picture)
            return true;
    }
    return false;
}

Outcome runShell(const std::string& folder, const std::string& script)
{
    return runVelmora({"-c", script}, {.workDir = folder, .program = "/bin/bash"});
}

// A checkout of this project as git sees it, with the program installed
// (on PATH) and built (./velmora stands in for the script, which would run
// the build; build/ is this suite's build, as installing from it needs), and
// a home of its own.
class Checkout {
public:
    Checkout()
    {
        std::filesystem::create_directory(folder_ / "bin");
        std::filesystem::create_symlink(velmoraProgram(), folder_ / "bin/velmora");
        std::filesystem::create_symlink(velmoraProgram(), folder_ / "velmora");
        std::filesystem::create_symlink(VELMORA_BUILD, folder_ / "build");
        std::filesystem::copy_file(VELMORA_SOURCE "/.gitignore", folder_ / ".gitignore");
        writeFile(folder_ / "note.txt", note);
        const Outcome committed =
            runShell(folder_.path(), "git init -q && git add -A && git -c user.name=test -c user.email=test@localhost "
                                     "commit -qm checkout");
        if (committed.status != 0)
            throw std::runtime_error("cannot make a git checkout: " + committed.err);
    }
    const std::string& path() const { return folder_.path(); }
    std::string operator/(const std::string& name) const { return folder_ / name; }
    std::string home() const { return home_.path(); }

    // The lines as a user runs them, in bash, stopping at the first that
    // fails.
    Outcome run(const std::string& lines) const
    {
        return runShell(path(), "set -eo pipefail\nexport PATH=\"$PWD/bin:/usr/bin:/bin\" HOME='" + home() + "'\n" +
                                    lines);
    }

    // What git would list as untracked or changed.
    std::string untracked() const { return runShell(path(), "git status --porcelain --untracked-files=all").out; }

private:
    ScratchFolder folder_;
    ScratchFolder home_;
};

// The block with each skipped line made a no-op that says why.
std::string withSkips(const std::string& block, std::string& said)
{
    std::string lines;
    std::istringstream stream(block);
    for (std::string line; std::getline(stream, line);) {
        for (const Skip& skip : skips) {
            if (line.starts_with(skip.start)) {
                said += "  not run: " + line + "\n    (" + std::string(skip.why) + ")\n";
                line = ":";
                break;
            }
        }
        lines += line + "\n";
    }
    return lines;
}

std::vector<CommandBlock> everyBlock()
{
    std::vector<CommandBlock> blocks = readmeCommandBlocks(VELMORA_README);
    const std::vector<CommandBlock> manual = manualCommandBlocks(VELMORA_MANUAL);
    blocks.insert(blocks.end(), manual.begin(), manual.end());
    return blocks;
}

} // namespace

TEST(DocumentedCommands, EveryCommandRunsAndEveryPictureItMakesScans)
{
    size_t ran = 0;
    for (const CommandBlock& block : everyBlock()) {
        if (block.kind != CommandBlock::Kind::Commands)
            continue;
        Checkout checkout;
        std::string said;
        const Outcome outcome = checkout.run(withSkips(block.text, said));
        std::cout << block.where << ":\n" << block.text << said;
        EXPECT_EQ(outcome.status, 0) << block.where << "\n" << block.text << outcome.out << outcome.err;
        EXPECT_EQ(checkout.untracked(), "") << block.where << ": left in the checkout";
        for (const auto& entry : std::filesystem::directory_iterator(checkout.path())) {
            if (!isPicture(entry.path()))
                continue;
            const Scan scan = scanPicture(entry.path());
            EXPECT_TRUE(scan.found) << block.where << ": " << entry.path();
            for (const auto& [name, text] : pictures) {
                if (entry.path().filename() == name) {
                    EXPECT_EQ(scan.bytes, text) << block.where << ": " << name;
                }
            }
        }
        if (block.text.find("--prefix ~/.local") != std::string::npos) {
            const Outcome installed = runShell(checkout.path(), checkout.home() + "/.local/bin/velmora --version");
            EXPECT_EQ(installed.status, 0) << block.where << ": nothing installed into ~/.local";
        }
        ++ran;
    }
    EXPECT_GE(ran, 6u) << "the README's and the manual page's command blocks were not found";
}

TEST(DocumentedCommands, ASessionPrintsWhatItShows)
{
    size_t ran = 0;
    for (const CommandBlock& block : everyBlock()) {
        if (block.kind != CommandBlock::Kind::Session)
            continue;
        // "$ command", then what it prints on the terminal, both streams.
        std::vector<std::pair<std::string, std::string>> commands;
        std::istringstream stream(block.text);
        for (std::string line; std::getline(stream, line);) {
            if (line.starts_with("$ "))
                commands.push_back({line.substr(2), ""});
            else if (!commands.empty())
                commands.back().second += line + "\n";
            else
                ADD_FAILURE() << block.where << ": output before any command";
        }
        Checkout checkout;
        for (const auto& [command, shown] : commands) {
            const Outcome outcome = checkout.run("exec 2>&1\n" + command);
            EXPECT_EQ(outcome.out, shown) << block.where << ": " << command;
            ++ran;
        }
    }
    EXPECT_GE(ran, 2u) << "the README's sessions were not found";
}

TEST(DocumentedCommands, TheManualPageShowsItsExamplesAsTheyRan)
{
    // Rendered as man shows it, lines unbroken: a user who copies an example
    // from the page copies what ran.
    const Outcome page = runShell(".", "groff -man -Tutf8 -P-c -rLL=1000n -rHY=0 '" VELMORA_MANUAL
                                       "' 2>/dev/null | sed 's/.\\x08//g; s/^ *//'");
    ASSERT_EQ(page.status, 0) << page.err;
    for (const CommandBlock& block : manualCommandBlocks(VELMORA_MANUAL)) {
        std::istringstream stream(block.text);
        for (std::string line; std::getline(stream, line);)
            EXPECT_NE(page.out.find("\n" + line + "\n"), std::string::npos) << block.where << ": " << line;
    }
}
