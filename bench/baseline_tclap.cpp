// A memory baseline: a process that parses one option with TCLAP, which is
// built on iostreams, and exits, linked like velmora.
#include <string>
#include <tclap/CmdLine.h>

int main(int argc, char** argv)
{
    TCLAP::CmdLine commandLine("baseline", ' ', "1");
    TCLAP::ValueArg<std::string> dataArg("d", "data", "Text.", false, "", "string", commandLine);
    commandLine.parse(argc, argv);
    return 0;
}
