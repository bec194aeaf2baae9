#include "file_bytes.h"

#include "unique_fd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A bitmap goes out a row, 3 KB, at a time: stdio's own 4 KiB buffer would
// make a 1000-pixel one 733 writes, this one 46.
constexpr size_t writeBufferBytes = size_t{1} << 16;

struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

} // namespace

int streamInto(int file, const std::function<bool(FILE*)>& write)
{
    UniqueFd copy(fcntl(file, F_DUPFD_CLOEXEC, 0));
    if (!copy)
        return errno;
    // Outlives the stream that writes through it. Left uninitialised, as
    // make_unique_for_overwrite would leave it (libc++ 14 lacks that).
    const std::unique_ptr<char[]> buffer(new char[writeBufferBytes]);
    FilePtr stream(fdopen(copy.get(), "wb"));
    if (!stream)
        return errno;
    copy.release();
    std::setvbuf(stream.get(), buffer.get(), _IOFBF, writeBufferBytes);
    errno = 0;
    const bool written = write(stream.get()) && std::fflush(stream.get()) == 0;
    const int error = errno ? errno : EIO;
    const bool closed = std::fclose(stream.release()) == 0;
    if (!written)
        return error;
    return closed ? 0 : errno;
}

std::optional<std::string> writeToMemory(const std::function<bool(FILE*)>& write, int& error)
{
    char* data = nullptr;
    size_t size = 0;
    FilePtr stream(open_memstream(&data, &size));
    if (!stream) {
        error = errno;
        return std::nullopt;
    }
    errno = 0;
    const bool written = write(stream.get());
    error = errno ? errno : EIO;
    stream.reset(); // sets data and size
    const std::unique_ptr<char, decltype(&std::free)> owned(data, std::free);
    if (!written || !data)
        return std::nullopt;
    return std::string(data, size);
}

int fillFile(int file, const std::string& bytes)
{
    rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes.size() > limit.rlim_cur)
        return EFBIG;
    if (fallocate(file, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t put = pwrite(file, bytes.data() + done, bytes.size() - done, off_t(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return put < 0 ? errno : EIO;
        done += size_t(put);
    }
    // Whatever was longer before goes: no tail of older content survives.
    return ftruncate(file, off_t(bytes.size())) == 0 ? 0 : errno;
}
