#include "file_bytes.h"

#include "copy_on_write.h"
#include "durability.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// A bitmap goes out a row, 3 KB, at a time: stdio's own 4 KiB buffer would
// make a 1000-pixel one 733 writes, this one 46.
constexpr size_t writeBufferBytes = size_t{1} << 16;

struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

// A stream's writes, whole or failed with errno set.
ssize_t writeToDescriptor(void* cookie, const char* bytes, size_t size)
{
    const int file = int(reinterpret_cast<intptr_t>(cookie));
    for (size_t done = 0; done < size;) {
        const ssize_t put = ::write(file, bytes + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = EIO;
            return -1;
        }
        done += size_t(put);
    }
    return ssize_t(size);
}

// Whether the file, once emptied, would leave room for `size` bytes: the
// filesystem's free blocks and the file's own.
bool roomOnceEmptied(int file, size_t size)
{
    struct stat status;
    struct statfs filesystem;
    if (fstat(file, &status) != 0 || fstatfs(file, &filesystem) != 0 || filesystem.f_bsize <= 0)
        return false;
    const auto block = std::uint64_t(filesystem.f_bsize);
    const std::uint64_t needed = (std::uint64_t{size} + block - 1) / block;
    const std::uint64_t own = std::uint64_t(status.st_blocks) * 512 / block;
    return std::uint64_t(filesystem.f_bavail) + own >= needed;
}

} // namespace

int streamInto(int file, const std::function<bool(FILE*)>& write)
{
    // The stream writes to the descriptor itself: a second one, as fdopen
    // of a dup would take, may be more than the process is allowed.
    cookie_io_functions_t functions{};
    functions.write = writeToDescriptor;
    // Outlives the stream that writes through it.
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(writeBufferBytes);
    FilePtr stream(fopencookie(reinterpret_cast<void*>(intptr_t(file)), "wb", functions));
    if (!stream)
        return errno;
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
    // Room for the new bytes cannot be claimed while the old ones hold
    // theirs where overwriting takes new room (copy-on-write): as a plain
    // write does, the old go first.
    bool emptyFirst = overwritingTakesNewRoom(file);
    if (!emptyFirst && fallocate(file, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        const int error = errno;
        // XFS claims room for the whole length, even over the blocks the file
        // has: where emptying it would make room, a plain write succeeds.
        if (error != ENOSPC || !roomOnceEmptied(file, bytes.size()))
            return error;
        emptyFirst = true;
    }
    if (emptyFirst && ftruncate(file, 0) != 0)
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
    if (ftruncate(file, off_t(bytes.size())) != 0)
        return errno;
    // Overwritten blocks reach the disk in the filesystem's own time, the new
    // length maybe sooner: a crash would leave the old bytes cut to the new
    // length. A plain write's emptied file is written out on close (XFS,
    // ext4, btrfs), and so is one emptied here; one overwritten is made
    // durable now.
    if (!emptyFirst && !forgetsOnCrash(file) && fdatasync(file) != 0)
        return errno;
    return 0;
}
