// Preloaded by bench/profile (LD_PRELOAD) into a process it measures: as the
// process exits, copies its /proc/self/status (the peak, VmHWM) and
// /proc/self/smaps (what is resident, mapping by mapping) to files named
// after $VELMORA_SNAPSHOT. Plain system calls only, so that it brings in no
// library and touches few pages of its own.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

void copyFile(const char* from, const char* to)
{
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    const int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    char buffer[4096];
    ssize_t length;
    while (in >= 0 && out >= 0 && (length = read(in, buffer, sizeof buffer)) > 0) {
        if (write(out, buffer, size_t(length)) != length)
            break;
    }
    if (in >= 0)
        close(in);
    if (out >= 0)
        close(out);
}

[[gnu::destructor]] void snapshot()
{
    const char* prefix = std::getenv("VELMORA_SNAPSHOT");
    if (!prefix)
        return;
    char path[4096];
    std::snprintf(path, sizeof path, "%s.status", prefix);
    copyFile("/proc/self/status", path);
    std::snprintf(path, sizeof path, "%s.smaps", prefix);
    copyFile("/proc/self/smaps", path);
}

} // namespace
