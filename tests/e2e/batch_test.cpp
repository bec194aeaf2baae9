// The README's recipe for many codes at once, run as written: every text
// reaches its picture byte for byte, whatever bytes the texts and names hold.
#include "support/documented_commands.h"
#include "support/picture_reader.h"
#include "support/run_program.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The README's recipe, with the list it makes replaced by the test's own:
// the lines from "for" to "done" become "cat codes.nul", and the rest, how
// it finds velmora and how xargs runs it, stays as written.
std::string batchRecipe()
{
    for (const CommandBlock& block : readmeCommandBlocks(VELMORA_README)) {
        if (block.text.find("xargs") == std::string::npos)
            continue;
        const size_t loop = block.text.find("\nfor ");
        const size_t done = block.text.find("\ndone", loop);
        if (loop == std::string::npos || done == std::string::npos)
            throw std::runtime_error(block.where + ": the recipe makes its list with no for loop");
        return block.text.substr(0, loop) + "\ncat codes.nul" + block.text.substr(done + 5);
    }
    throw std::runtime_error("the README shows no recipe with xargs");
}

struct Code {
    std::string text;
    std::string file;
};

// Where the recipe finds the program: installed, on PATH, or at the top of
// a checkout, with ./velmora and the build it makes.
enum class Where { Installed, Checkout };

// Runs the recipe in `folder` on the codes, written as the README says.
Outcome runRecipe(const ScratchFolder& folder, const std::vector<Code>& codes, Where where)
{
    std::string list;
    for (const Code& code : codes)
        list += "-d" + std::string(1, '\0') + code.text + '\0' + "-f" + '\0' + code.file + '\0';
    writeFile(folder / "codes.nul", list);
    // A PATH of the tools the recipe runs, and the program where installed:
    // no velmora on this machine's PATH gets in the way.
    std::filesystem::create_directory(folder / "bin");
    for (const char* tool : {"/usr/bin/xargs", "/usr/bin/nproc", "/usr/bin/cat"})
        std::filesystem::create_symlink(tool, folder / "bin" / std::filesystem::path(tool).filename());
    if (where == Where::Installed) {
        std::filesystem::create_symlink(velmoraProgram(), folder / "bin/velmora");
    } else {
        // The checkout's ./velmora runs its build, here already made.
        std::filesystem::create_directories(folder / "build/cli");
        std::filesystem::create_symlink(velmoraProgram(), folder / "build/cli/velmora");
        std::filesystem::create_symlink(velmoraProgram(), folder / "velmora");
    }
    return runVelmora({"-c", "PATH=\"$PWD/bin\"\n" + batchRecipe()}, {.workDir = folder.path(), .program = "/bin/bash"});
}

} // namespace

TEST(Batch, TheReadmesRecipeMakesEveryPictureOfItsList)
{
    std::string ascii;
    for (int byte = 1; byte < 0x80; ++byte)
        ascii += char(byte);
    const std::vector<Code> codes = {
        {"https://example.com/tickets/1001", "ticket 1001.png"},
        {ascii, "every ASCII byte.png"},
        {"two\nlines, a tab\tand 'quotes' \"$HOME\" `id` \\", "name\nwith a newline.bmp"},
        {"-d", "-leading dash.jpg"},
        {"-h", "-h.png"},
        {"--", "--.png"},
        {"--version", "--version.bmp"},
        {"-w 100", "-b 3.png"},
        {"\n", "\n.png"},
        {"Café crème, 東京", "  blanks  .png"},
    };
    for (const Where where : {Where::Installed, Where::Checkout}) {
        ScratchFolder folder;
        const Outcome outcome = runRecipe(folder, codes, where);
        const char* how = where == Where::Installed ? "installed" : "in a checkout";
        EXPECT_EQ(outcome.status, 0) << how << ": " << outcome.out << outcome.err;
        EXPECT_EQ(outcome.out, "") << how;
        for (const Code& code : codes)
            EXPECT_EQ(scanPicture(folder / code.file).bytes, code.text) << how << ": " << code.file;
    }
}

TEST(Batch, AFailedCodeIsReportedAndTheOthersAreMade)
{
    ScratchFolder folder;
    const Outcome outcome = runRecipe(folder, {{"", "empty.png"}, {"fine", "fine.png"}}, Where::Installed);
    // xargs's status when a run failed.
    EXPECT_EQ(outcome.status, 123);
    EXPECT_EQ(outcome.out, "Error: The text is empty; there is nothing to encode.\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "empty.png"));
    EXPECT_EQ(scanPicture(folder / "fine.png").bytes, "fine");
}
