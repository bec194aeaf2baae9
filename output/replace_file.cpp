#include "replace_file.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A bitmap goes out a row, 3 KB, at a time: stdio's own 4 KiB buffer would
// make a 1000-pixel one 733 writes, this one 46.
constexpr size_t writeBufferBytes = size_t{1} << 16;

struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

// Removes the temporary file unless it has been renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!kept_)
            unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

std::string reason(int error)
{
    return std::strerror(error ? error : EIO);
}

// Follows symbolic links the way open() would, also to a file that does not
// exist yet, so the replacement lands where a plain write would have gone.
bool followLinks(std::string& path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(status.st_mode))
            return true;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            return false;
        target.resize(static_cast<size_t>(length));
        const size_t slash = path.rfind('/');
        path = (target.front() == '/' || slash == std::string::npos) ? target : path.substr(0, slash + 1) + target;
    }
    errno = ELOOP;
    return false;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t creationMode()
{
    // umask can only be read by setting it; we run on one thread.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::optional<std::string> replaceFile(const std::string& path, const std::function<bool(FILE*)>& write)
{
    std::string target = path;
    if (!followLinks(target))
        return reason(errno);

    // A plain overwrite would have kept the old file's permissions and refused
    // a file we may not write; the replacement does both too.
    mode_t mode = creationMode();
    struct stat existing;
    if (stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return reason(EISDIR);
        if (!S_ISREG(existing.st_mode))
            return "Not a regular file";
        if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return reason(errno);
        mode = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        return reason(errno);
    }

    std::string temporaryPath = folderOf(target) + "/.velmora-XXXXXX";
    const int descriptor = mkostemp(temporaryPath.data(), O_CLOEXEC);
    if (descriptor < 0)
        return reason(errno);
    TemporaryFile temporary(temporaryPath);
    // Outlives the stream that writes through it.
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(writeBufferBytes);
    FilePtr file(fdopen(descriptor, "wb"));
    if (!file) {
        const int error = errno;
        close(descriptor);
        return reason(error);
    }
    std::setvbuf(file.get(), buffer.get(), _IOFBF, writeBufferBytes);
    if (fchmod(descriptor, mode) != 0)
        return reason(errno);

    errno = 0;
    const bool written = write(file.get()) && std::fflush(file.get()) == 0;
    const int writeError = errno;
    const bool closed = std::fclose(file.release()) == 0;
    if (!written)
        return reason(writeError);
    if (!closed)
        return reason(errno);

    if (rename(temporary.path().c_str(), target.c_str()) != 0)
        return reason(errno);
    temporary.keep();
    return std::nullopt;
}
