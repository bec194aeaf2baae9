#pragma once

#include <string>
#include <sys/resource.h>
#include <vector>

struct Outcome {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// The built program.
std::string velmoraProgram();

// Where the program's standard output goes.
enum class Stdout {
    Captured, // into Outcome::out
    Full,     // /dev/full: every write fails with ENOSPC
    Closed,
};

struct RunOptions {
    std::string workDir = ".";
    std::vector<std::string> environment = {"LC_ALL=C.UTF-8"}; // replaces every locale variable
    rlim_t fileSizeLimit = RLIM_INFINITY;
    bool asNobody = false; // drop root, so that file permissions bite
    Stdout standardOutput = Stdout::Captured;
    std::string program = velmoraProgram();
};

// Runs velmora (the built one unless told otherwise) with argv[0] "velmora"
// and the given arguments.
Outcome runVelmora(const std::vector<std::string>& args, const RunOptions& options = {});

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// A fresh folder, removed with everything in it at the end of the test.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> entries() const; // names, sorted

private:
    std::string path_;
};
