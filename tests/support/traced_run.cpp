/*
 * Runs velmora under strace by having runVelmora start strace, with velmora's path and arguments
 * placed after strace's own options. canRunTraced needs both permission to trace children and an
 * executable strace.
 */
#include "traced_run.h"

#include <cstdlib>
#include <unistd.h>

namespace {

constexpr const char* strace = "/usr/bin/strace";

} // namespace

bool canRunTraced()
{
    return canTraceChildren() && access(strace, X_OK) == 0;
}

Outcome runTraced(const std::vector<std::string>& straceOptions, const std::vector<std::string>& args,
                  RunOptions options)
{
    // LeakSanitizer cannot look at a traced process; the sanitized build's
    // other checks still run.
    const char* const sanitizer = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> all = {"-qq", "-o", "/dev/null", "-E",
                                    "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0"};
    all.insert(all.end(), straceOptions.begin(), straceOptions.end());
    all.push_back(options.program);
    all.insert(all.end(), args.begin(), args.end());
    // Set only after the program's own path has been added to strace's arguments, so that path is
    // not lost.
    options.program = strace;
    return runVelmora(all, options);
}
