// Writes the numbers of its open descriptors to standard error, each followed
// by a blank: what a program the harness starts finds open.
#include <dirent.h>
#include <string>
#include <unistd.h>

int main()
{
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return 1;
    std::string descriptors;
    for (const dirent* entry; (entry = readdir(folder));) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != std::to_string(dirfd(folder)))
            descriptors += name + " ";
    }
    closedir(folder);
    return write(STDERR_FILENO, descriptors.data(), descriptors.size()) == ssize_t(descriptors.size()) ? 0 : 1;
}
