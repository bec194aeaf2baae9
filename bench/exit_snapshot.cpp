// Preloaded by bench/profile (LD_PRELOAD) into a process it measures: as the
// process exits, copies its /proc/self/status (the peak, VmHWM) and
// /proc/self/smaps (what is resident, mapping by mapping) to files named
// after $VELMORA_SNAPSHOT. Plain system calls and no stdio, so that it touches
// few pages of its own or of the C library.
#include <cstdlib>
#include <cstring>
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
    const size_t length = std::strlen(prefix);
    if (length + sizeof ".status" > sizeof path)
        return;
    std::memcpy(path, prefix, length);
    std::memcpy(path + length, ".status", sizeof ".status");
    copyFile("/proc/self/status", path);
    std::memcpy(path + length, ".smaps", sizeof ".smaps");
    copyFile("/proc/self/smaps", path);
}

} // namespace
