// The file written as a plain write would write it, on each filesystem a
// picture commonly lands on: each case gets a filesystem of its own, made in
// an image file and mounted where only this test sees it, so that it can be
// filled up, crashed and mounted again; FAT and bindfs through FUSE.
#include "support/loop_filesystem.h"
#include "support/picture_reader.h"
#include "support/run_program.h"
#include "support/traced_run.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <optional>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

struct Filesystem {
    std::string label;
    FilesystemSpec spec;
    // Whether a rename can reach the disk before the data of the file
    // renamed, so that a crash leaves the name with an empty file: the
    // journal does not wait for the data (ext4 data=writeback), there is no
    // journal, or the filesystem never orders the two (XFS).
    bool renameOutrunsData = false;
};

const Filesystem ext4{"ext4", {"ext4"}};
const Filesystem ext4NoAutoDaAlloc{"ext4_noauto_da_alloc", {"ext4", "noauto_da_alloc"}};
const Filesystem ext4DataWriteback{"ext4_data_writeback", {"ext4", "data=writeback"}, true};
// The superblock's default, which the mount table does not show.
const Filesystem ext4WritebackByDefault{"ext4_writeback_by_default", {"ext4", "", "", "-o journal_data_writeback"}, true};
const Filesystem ext4WithoutJournal{"ext4_without_journal", {"ext4", "", "-O ^has_journal"}, true};
// Inodes without room for the finer part of a time: whole seconds.
const Filesystem ext4WholeSeconds{"ext4_128_byte_inodes", {"ext4", "", "-I 128"}};
const Filesystem xfs{"xfs", {"xfs"}, true};
const Filesystem btrfs{"btrfs", {"btrfs"}};
const Filesystem tmpfs{"tmpfs", {"tmpfs", "size=16m"}};
// 16 root folder entries, no more (-a: not padded out to a cluster).
const Filesystem fat12{"fat12", {"vfat", "", "-a -F 12 -r 16"}};
const Filesystem fat16{"fat16", {"vfat", "", "-a -F 16 -r 16"}};

void PrintTo(const Filesystem& filesystem, std::ostream* out)
{
    *out << filesystem.label;
}

std::string labelOf(const testing::TestParamInfo<Filesystem>& info)
{
    return info.param.label;
}

struct stat statusOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

// The picture velmora makes with these arguments, written where no test
// filesystem is.
std::string referencePicture(const std::vector<std::string>& args, const std::string& name)
{
    ScratchFolder folder;
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-f", name});
    EXPECT_EQ(runVelmora(all, {.workDir = folder.path()}).status, 0);
    return readFile(folder / name);
}

// A FAT12 or FAT16 image's root folder: how many entries it has, and how
// many of them are taken, as its boot sector lays it out.
struct RootFolder {
    size_t entries = 0;
    size_t used = 0;
};

RootFolder rootFolderOf(const std::string& image)
{
    // The boot sector, the tables and the root folder of a small image lie
    // in its first MiB.
    std::string bytes(size_t{1} << 20, '\0');
    std::ifstream(image, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    const auto number = [&bytes](size_t at, size_t size) {
        size_t value = 0;
        for (size_t i = size; i-- > 0;)
            value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
        return value;
    };
    const size_t sectorBytes = number(11, 2), reserved = number(14, 2), fats = number(16, 1),
                 entries = number(17, 2), fatSectors = number(22, 2);
    const size_t start = (reserved + fats * fatSectors) * sectorBytes;
    RootFolder root{entries, 0};
    for (size_t i = 0; i < entries; ++i) {
        const auto first = static_cast<unsigned char>(bytes.at(start + 32 * i));
        root.used += first != 0 && first != 0xE5;
    }
    return root;
}

// The names in a filesystem's top folder, less ext4's lost+found.
std::vector<std::string> filesOf(const LoopFilesystem& filesystem)
{
    std::vector<std::string> names = entriesOf(filesystem.path());
    names.erase(std::remove(names.begin(), names.end(), "lost+found"), names.end());
    return names;
}

std::string attributeOf(const std::string& path, const char* name)
{
    char value[64];
    const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::string() : std::string(value, size_t(size));
}

// Each case on a filesystem of its own, made and mounted before it starts.
class OnAFilesystem : public testing::TestWithParam<Filesystem> {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root: mounts " << GetParam().label;
        filesystem_.emplace(GetParam().spec);
        if (!filesystem_->mounted())
            GTEST_SKIP() << filesystem_->failure();
    }
    LoopFilesystem& filesystem() { return *filesystem_; }

private:
    std::optional<LoopFilesystem> filesystem_;
};

class EveryFilesystem : public OnAFilesystem {};
class FilesystemOnADisk : public OnAFilesystem {};
class FilesystemThatCanCrash : public OnAFilesystem {};
class FilesystemFlushes : public OnAFilesystem {};
class FilesystemWithWholeSecondTimes : public OnAFilesystem {};
class FilesystemWithProjects : public OnAFilesystem {};
class FatThroughFuse : public OnAFilesystem {};

std::optional<int> inodeFlags(const std::string& path)
{
    const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    const bool got = file >= 0 && ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
    close(file);
    return got ? std::optional(flags) : std::nullopt;
}

// The lines of strace's log of a run.
std::vector<std::string> linesOf(const std::string& log)
{
    std::istringstream text(readFile(log));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

bool isFlush(const std::string& line)
{
    for (const char* call : {"fsync(", "fdatasync(", "syncfs(", "sync("}) {
        if (line.rfind(call, 0) == 0)
            return true;
    }
    return false;
}

} // namespace

TEST_P(EveryFilesystem, NewReplacedAndLinkedFilesHoldTheWholeNewPicture)
{
    LoopFilesystem& filesystem = this->filesystem();
    const std::string folder = filesystem / "pictures";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);

    // Replaced by a new file, which takes over what a plain write keeps.
    const std::string replaced = folder + "/replaced.jpg";
    writeFile(replaced, "old bytes");
    ASSERT_EQ(chown(replaced.c_str(), someUser.uid, someUser.gid), 0);
    ASSERT_EQ(chmod(replaced.c_str(), 0640), 0);
    // tmpfs keeps user attributes only since Linux 6.6.
    const bool attributes = setxattr(replaced.c_str(), "user.note", "kept", 4, 0) == 0;
    const struct stat before = statusOf(replaced);
    // Its other name keeps this file: it is rewritten in place, and what was
    // longer than the picture goes.
    const std::string linked = folder + "/linked.bmp", other = folder + "/other.bmp";
    writeFile(linked, std::string(size_t{1} << 21, 'o'));
    ASSERT_EQ(link(linked.c_str(), other.c_str()), 0);
    const ino_t linkedInode = statusOf(linked).st_ino;

    for (const char* name : {"new.png", "replaced.jpg", "linked.bmp"}) {
        const Outcome outcome = runVelmora({"-d", name, "-f", name}, {.workDir = folder});
        EXPECT_EQ(outcome.status, 0) << name << ": " << outcome.err;
    }
    // What is read now is what reached the disk.
    if (filesystem.onDisk()) {
        ASSERT_TRUE(filesystem.remount()) << filesystem.failure();
    }

    EXPECT_EQ(scanPicture(folder + "/new.png").bytes, "new.png");
    EXPECT_EQ(scanPicture(replaced).bytes, "replaced.jpg");
    const struct stat after = statusOf(replaced);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten in place";
    EXPECT_EQ(after.st_uid, someUser.uid);
    EXPECT_EQ(after.st_gid, someUser.gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (attributes) {
        EXPECT_EQ(attributeOf(replaced, "user.note"), "kept");
    }
    EXPECT_EQ(scanPicture(other).bytes, "linked.bmp");
    EXPECT_TRUE(readFile(linked) == referencePicture({"-d", "linked.bmp"}, "linked.bmp"));
    EXPECT_EQ(statusOf(linked).st_ino, linkedInode);
    EXPECT_EQ(statusOf(linked).st_nlink, 2u);
    EXPECT_EQ(entriesOf(folder),
              (std::vector<std::string>{"linked.bmp", "new.png", "other.bmp", "replaced.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(Filesystems, EveryFilesystem,
                         testing::Values(ext4, xfs, btrfs, tmpfs),
                         labelOf);

TEST_P(FilesystemOnADisk, AFullDiskRewritesInPlaceWhatAPlainWriteWould)
{
    // A 3 MB bitmap, then 1.6 MB left: too little for a copy, but a plain
    // write, which truncates first, has room, also where every overwrite
    // needs new room (copy on write).
    LoopFilesystem& filesystem = this->filesystem();
    const std::vector<std::string> first = {"-d", "first", "-w", "1000"}, second = {"-d", "second", "-w", "1000"};
    const std::string old = referencePicture(first, "qr.bmp"), picture = referencePicture(second, "qr.bmp");
    // With another name the file cannot be replaced either way.
    for (const bool linked : {false, true}) {
        const std::string folder = filesystem / (linked ? "linked" : "alone"), path = folder + "/qr.bmp";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        std::vector<std::string> args = first;
        args.insert(args.end(), {"-f", path});
        ASSERT_EQ(runVelmora(args).status, 0);
        if (linked) {
            ASSERT_EQ(link(path.c_str(), (folder + "/other.bmp").c_str()), 0);
        }
        const ino_t inode = statusOf(path).st_ino;
        ASSERT_TRUE(filesystem.sync());
        struct statvfs room;
        ASSERT_EQ(statvfs(folder.c_str(), &room), 0);
        const std::string filler = filesystem / "filler";
        const int file = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_EQ(fallocate(file, 0, 0, off_t(room.f_bavail * room.f_frsize) - 1600 * 1024), 0);
        close(file);
        ASSERT_TRUE(filesystem.sync());

        args = second;
        args.insert(args.end(), {"-f", path});
        const Outcome outcome = runVelmora(args);
        const std::string found = readFile(path);
        EXPECT_EQ(outcome.status, 0) << (linked ? "two names: " : "one name: ") << outcome.err;
        EXPECT_TRUE(found == picture) << (linked ? "two names: " : "one name: ")
                                      << (found == old ? "the old picture" : "a mix, or neither picture");
        EXPECT_EQ(statusOf(path).st_ino, inode);
        EXPECT_EQ(entriesOf(folder).size(), linked ? 2u : 1u);
        // Where a plain write fails too, velmora need not do better.
        writeFile(path, picture);
        ASSERT_EQ(unlink(filler.c_str()), 0);
        ASSERT_TRUE(filesystem.sync());
    }
}

INSTANTIATE_TEST_SUITE_P(Filesystems, FilesystemOnADisk,
                         testing::Values(ext4, xfs, btrfs),
                         labelOf);

TEST_P(FilesystemThatCanCrash, PicturesOutliveACrashRightAfterTheRun)
{
    // The filesystem stops as in a crash at once after a successful run: a
    // replaced file must hold the new picture, and one rewritten in place
    // whatever a plain write's file holds. A twin of it is rewritten by a
    // plain write (open, truncate, write, close) of the same picture right
    // after the run, so that the plain write has no more time to reach the
    // disk than velmora's: its emptied file is written out by XFS on close,
    // by ext4 on close unless mounted noauto_da_alloc, and no sooner.
    LoopFilesystem& filesystem = this->filesystem();
    const std::vector<std::string> first = {"-d", "the old picture", "-w", "1000"}, second = {"-d", "new", "-w", "900"};
    const std::string old = referencePicture(first, "linked.bmp"), picture = referencePicture(second, "linked.bmp");
    // One file is replaced by a new one; the other, which has a second name,
    // is rewritten in place with a shorter picture of many blocks.
    const std::string replaced = filesystem / "replaced.png", linked = filesystem / "linked.bmp",
                      twin = filesystem / "twin.bmp";
    for (const std::string& path : {replaced, linked, twin}) {
        std::vector<std::string> args = first;
        args.insert(args.end(), {"-f", path});
        ASSERT_EQ(runVelmora(args).status, 0);
    }
    ASSERT_EQ(link(linked.c_str(), (filesystem / "other.bmp").c_str()), 0);
    ASSERT_EQ(link(twin.c_str(), (filesystem / "twin-other.bmp").c_str()), 0);
    ASSERT_TRUE(filesystem.sync());
    for (const std::string& path : {replaced, linked}) {
        std::vector<std::string> args = second;
        args.insert(args.end(), {"-f", path});
        const Outcome outcome = runVelmora(args);
        EXPECT_EQ(outcome.status, 0) << path << ": " << outcome.err;
    }
    const int plain = open(twin.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(plain, 0);
    ASSERT_EQ(write(plain, picture.data(), picture.size()), ssize_t(picture.size()));
    ASSERT_EQ(close(plain), 0);
    if (!filesystem.crash())
        GTEST_SKIP() << "this kernel cannot shut " << GetParam().label << " down as a crash would";
    ASSERT_TRUE(filesystem.remount()) << filesystem.failure();
    EXPECT_EQ(scanPicture(replaced).bytes, "new") << "replaced: " << statusOf(replaced).st_size << " bytes";
    const std::string inPlace = readFile(linked), plainWrite = readFile(twin);
    if (plainWrite == picture) {
        EXPECT_TRUE(inPlace == picture) << "in place: " << inPlace.size() << " bytes, where a plain write kept "
                                        << "the whole picture";
    } else {
        // A plain write lost its picture too: the file may be empty or
        // old, but never a mix of the two pictures.
        EXPECT_TRUE(inPlace == picture || inPlace == old || inPlace.empty())
            << "in place: " << inPlace.size() << " bytes, neither picture; a plain write's file has "
            << plainWrite.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Filesystems, FilesystemThatCanCrash,
                         testing::Values(ext4, ext4NoAutoDaAlloc, ext4DataWriteback, ext4WritebackByDefault,
                                         ext4WithoutJournal, xfs, btrfs),
                         labelOf);

TEST_P(FilesystemFlushes, AReplacementWaitsForTheDiskOnlyWhereItsRenameCouldOutrunItsData)
{
    // A replacement's data must reach the disk before its rename, where the
    // filesystem would not see to it: flushed first there, and nowhere else
    // (starting writeback costs no wait). A file rewritten in place is as
    // durable as a plain write's, which no one flushes.
    if (!canRunTraced())
        GTEST_SKIP() << "strace cannot trace here";
    LoopFilesystem& filesystem = this->filesystem();
    const std::string replaced = filesystem / "replaced.png", linked = filesystem / "linked.bmp";
    for (const std::string& path : {replaced, linked})
        ASSERT_EQ(runVelmora({"-d", "the old picture", "-w", "600", "-f", path}).status, 0);
    ASSERT_EQ(link(linked.c_str(), (filesystem / "other.bmp").c_str()), 0);
    ASSERT_TRUE(filesystem.sync());
    ScratchFolder logs;
    const auto callsOf = [&](const std::string& path) {
        const std::string log = logs / "trace";
        // -y names the file each descriptor leads to.
        const Outcome outcome =
            runTraced({"-o", log, "-y", "-e", "trace=/rename,/sync"}, {"-d", "new", "-w", "600", "-f", path});
        EXPECT_EQ(outcome.status, 0) << path << ": " << outcome.err;
        return linesOf(log);
    };

    const std::vector<std::string> replacing = callsOf(replaced);
    const auto rename = std::find_if(replacing.begin(), replacing.end(),
                                     [](const std::string& line) { return line.rfind("rename", 0) == 0; });
    ASSERT_NE(rename, replacing.end()) << "not replaced";
    // A flush of the new file, not of the old one.
    const bool flushed = std::any_of(replacing.begin(), rename, [](const std::string& line) {
        return isFlush(line) && line.find("/replaced.png>") == std::string::npos;
    });
    const auto flushes = std::count_if(replacing.begin(), replacing.end(), isFlush);
    if (GetParam().renameOutrunsData) {
        EXPECT_TRUE(flushed) << "no flush of the new file before its rename";
    } else {
        EXPECT_EQ(flushes, 0) << "a wait for the disk where the filesystem orders data and rename itself";
    }

    const std::vector<std::string> inPlace = callsOf(linked);
    EXPECT_EQ(std::count_if(inPlace.begin(), inPlace.end(), isFlush), 0) << "in place, a wait a plain write has not";
    EXPECT_TRUE(readFile(linked) == referencePicture({"-d", "new", "-w", "600"}, "linked.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Filesystems, FilesystemFlushes,
                         testing::Values(ext4, ext4DataWriteback, ext4WritebackByDefault, ext4WithoutJournal, xfs,
                                         btrfs, tmpfs),
                         labelOf);

TEST_P(FilesystemWithWholeSecondTimes, ChangesMadeJustBeforeTheRenameStayWithinTheSameSecond)
{
    // Change times in whole seconds: a change made within the second of the
    // last one leaves the change time as it was, and only the values tell.
    // The run is held as it is about to rename its copy over the file, and
    // the owner changes the file then.
    LoopFilesystem& filesystem = this->filesystem();
    struct Case {
        std::string name;
        std::function<void(const std::string& path)> change;
        std::function<void(const std::string& path)> check;
    } const cases[] = {
        {"mode", [](const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0600), 0); },
         [](const std::string& path) { EXPECT_EQ(statusOf(path).st_mode & 07777, 0600u); }},
        {"attribute", [](const std::string& path) { ASSERT_EQ(setxattr(path.c_str(), "user.note", "after", 5, 0), 0); },
         [](const std::string& path) { EXPECT_EQ(attributeOf(path, "user.note"), "after"); }},
        {"owner", [](const std::string& path) { ASSERT_EQ(chown(path.c_str(), someUser.uid, someUser.gid), 0); },
         [](const std::string& path) { EXPECT_EQ(statusOf(path).st_uid, someUser.uid); }},
        {"inode flag",
         [](const std::string& path) {
             const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
             int flags = inodeFlags(path).value_or(0) | FS_NODUMP_FL;
             ASSERT_EQ(ioctl(file, FS_IOC_SETFLAGS, &flags), 0);
             close(file);
         },
         [](const std::string& path) { EXPECT_EQ(inodeFlags(path).value_or(0) & FS_NODUMP_FL, FS_NODUMP_FL); }},
    };
    const std::string path = filesystem / "qr.png";
    writeFile(path, "");
    if (statusOf(path).st_ctim.tv_nsec != 0)
        GTEST_SKIP() << GetParam().label << " keeps times finer than a second here";
    for (const Case& c : cases) {
        // A second may turn between the last change and this one: then the
        // change time tells, and the case is tried again.
        bool sameSecond = false;
        for (int tries = 0; tries < 5 && !sameSecond; ++tries) {
            unlink(path.c_str());
            writeFile(path, "old bytes");
            ASSERT_EQ(chmod(path.c_str(), 0644), 0);
            ASSERT_EQ(setxattr(path.c_str(), "user.note", "before", 6, 0), 0);
            const Pause atRename{renames, [&](const SystemCall&) {
                                     const timespec before = statusOf(path).st_ctim;
                                     c.change(path);
                                     const timespec after = statusOf(path).st_ctim;
                                     sameSecond = after.tv_sec == before.tv_sec && after.tv_nsec == before.tv_nsec;
                                 }};
            const Outcome outcome = runVelmora({"-d", "late", "-f", path}, {.pause = atRename});
            EXPECT_EQ(outcome.status, 0) << c.name << ": " << outcome.err;
            EXPECT_EQ(scanPicture(path).bytes, "late") << c.name;
            c.check(path);
        }
        EXPECT_TRUE(sameSecond) << c.name << ": every try crossed a second";
        EXPECT_EQ(filesOf(filesystem), std::vector<std::string>{"qr.png"}) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Filesystems, FilesystemWithWholeSecondTimes, testing::Values(ext4WholeSeconds), labelOf);

TEST_P(FilesystemWithProjects, AReplacementKeepsTheProjectAndTheFilesystemsOwnInodeAttributes)
{
    // What FS_IOC_FSSETXATTR sets and the inode flags of chattr do not show:
    // the project (whose quota the file's blocks count against), the extent
    // size hint and XFS's flags of its own. An extent size hint takes only
    // on a file without data, so all is set before it has any. (ext4 keeps
    // project IDs only with quotas, which this kernel may lack.)
    LoopFilesystem& filesystem = this->filesystem();
    const std::string path = filesystem / "qr.png";
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    fsxattr wanted{};
    ASSERT_EQ(ioctl(file, FS_IOC_FSGETXATTR, &wanted), 0);
    wanted.fsx_projid = 42;
    wanted.fsx_xflags |= FS_XFLAG_EXTSIZE | FS_XFLAG_NODEFRAG | FS_XFLAG_FILESTREAM;
    wanted.fsx_extsize = 1 << 20;
    ASSERT_EQ(ioctl(file, FS_IOC_FSSETXATTR, &wanted), 0) << std::strerror(errno);
    ASSERT_EQ(write(file, "old bytes", 9), 9);
    close(file);
    fsxattr before{};
    const auto attributesOf = [](const std::string& path, fsxattr& attributes) {
        const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool read = file >= 0 && ioctl(file, FS_IOC_FSGETXATTR, &attributes) == 0;
        close(file);
        return read;
    };
    ASSERT_TRUE(attributesOf(path, before));
    ASSERT_EQ(before.fsx_projid, 42u);

    const Outcome outcome = runVelmora({"-d", "project", "-f", path});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(scanPicture(path).bytes, "project");
    fsxattr after{};
    ASSERT_TRUE(attributesOf(path, after));
    EXPECT_EQ(after.fsx_projid, before.fsx_projid);
    // Whether the file has extended attributes is the kernel's to say.
    EXPECT_EQ(after.fsx_xflags & ~FS_XFLAG_HASATTR, before.fsx_xflags & ~FS_XFLAG_HASATTR);
    EXPECT_EQ(after.fsx_extsize, before.fsx_extsize);
    EXPECT_EQ(after.fsx_cowextsize, before.fsx_cowextsize);
    EXPECT_EQ(filesOf(filesystem), std::vector<std::string>{"qr.png"});
}

INSTANTIATE_TEST_SUITE_P(Filesystems, FilesystemWithProjects, testing::Values(xfs), labelOf);

TEST_P(FatThroughFuse, ANewFileTakesTheLastRootFolderEntryAsAPlainWriteDoes)
{
    // The root folder has 16 entries. Short names fill it up to the room of
    // one name as short, which qr.png is and a temporary name is not (its
    // long name takes entries of its own). How many entries a short name
    // takes is the fusefat version's choice, so the image is read to tell:
    // fusefat refuses a name it has no room for, and a refused create can
    // leave it unsure of its folder.
    LoopFilesystem& filesystem = this->filesystem();
    const auto create = [&](const std::string& name) {
        const int file = open((filesystem / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        return file >= 0 && close(file) == 0;
    };
    std::vector<std::string> expected = {"f0"};
    ASSERT_TRUE(create(expected.back())) << std::strerror(errno);
    const RootFolder first = rootFolderOf(filesystem.image());
    const size_t perName = first.used;
    ASSERT_GT(perName, 0u) << "fusefat wrote no entry through to its image";
    while (rootFolderOf(filesystem.image()).used + perName < first.entries) {
        expected.push_back("f" + std::to_string(expected.size()));
        ASSERT_TRUE(create(expected.back())) << std::strerror(errno);
    }
    ASSERT_EQ(rootFolderOf(filesystem.image()).used + perName, first.entries);

    const std::string picture = referencePicture({"-d", "last entry"}, "qr.png");
    const Outcome outcome = runVelmora({"-d", "last entry", "-f", filesystem / "qr.png"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(readFile(filesystem / "qr.png") == picture);
    expected.push_back("qr.png");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesOf(filesystem), expected);
}

TEST_P(FatThroughFuse, AFileIsRewrittenWithALargerOrASmallerPicture)
{
    // fusefat refuses to set a file's length to what it is or more; the new
    // picture must replace the old one's bytes whole all the same.
    LoopFilesystem& filesystem = this->filesystem();
    const std::vector<std::string> small = {"-d", "small"}, large = {"-d", "a larger picture", "-w", "400"};
    const std::string path = filesystem / "qr.png";
    for (const auto& [before, after] : {std::pair{small, large}, std::pair{large, small}}) {
        writeFile(path, referencePicture(before, "qr.png"));
        std::vector<std::string> args = after;
        args.insert(args.end(), {"-f", path});
        const Outcome outcome = runVelmora(args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_TRUE(readFile(path) == referencePicture(after, "qr.png")) << statusOf(path).st_size << " bytes";
        EXPECT_EQ(filesOf(filesystem), std::vector<std::string>{"qr.png"});
    }
}

INSTANTIATE_TEST_SUITE_P(Filesystems, FatThroughFuse, testing::Values(fat12, fat16), labelOf);
