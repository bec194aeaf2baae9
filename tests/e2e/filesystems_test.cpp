// The file written as a plain write would write it, on each filesystem a
// picture commonly lands on: each case gets a filesystem of its own, made in
// an image file and mounted where only this test sees it, so that it can be
// filled up, crashed and mounted again.
#include "support/loop_filesystem.h"
#include "support/picture_reader.h"
#include "support/run_program.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

struct Filesystem {
    std::string type;
    std::string options;
    std::string label;
};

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

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string attributeOf(const std::string& path, const char* name)
{
    char value[64];
    const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::string() : std::string(value, size_t(size));
}

class EveryFilesystem : public testing::TestWithParam<Filesystem> {};
class FilesystemOnADisk : public testing::TestWithParam<Filesystem> {};
class FilesystemWithAJournal : public testing::TestWithParam<Filesystem> {};

} // namespace

TEST_P(EveryFilesystem, NewReplacedAndLinkedFilesHoldTheWholeNewPicture)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: mounts a filesystem and gives a file to another user";
    LoopFilesystem filesystem(GetParam().type, GetParam().options);
    if (!filesystem.mounted())
        GTEST_SKIP() << filesystem.failure();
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
                         testing::Values(Filesystem{"ext4", "", "ext4"}, Filesystem{"xfs", "", "xfs"},
                                         Filesystem{"btrfs", "", "btrfs"},
                                         Filesystem{"tmpfs", "size=16m", "tmpfs"}),
                         labelOf);

TEST_P(FilesystemOnADisk, AFullDiskRewritesInPlaceWhatAPlainWriteWould)
{
    // A 3 MB bitmap, then 1.6 MB left: too little for a copy, but a plain
    // write, which truncates first, has room, also where every overwrite
    // needs new room (copy on write).
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: mounts a filesystem";
    LoopFilesystem filesystem(GetParam().type, GetParam().options);
    if (!filesystem.mounted())
        GTEST_SKIP() << filesystem.failure();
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
                         testing::Values(Filesystem{"ext4", "", "ext4"}, Filesystem{"xfs", "", "xfs"},
                                         Filesystem{"btrfs", "", "btrfs"}),
                         labelOf);

TEST_P(FilesystemWithAJournal, PicturesOutliveACrashRightAfterTheRun)
{
    // The filesystem stops as in a crash at once after a successful run:
    // the file must hold the new picture wherever a plain write's would,
    // whose truncated file is written out first (by XFS on close, by ext4
    // on a rename over a file unless mounted noauto_da_alloc).
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: mounts a filesystem";
    LoopFilesystem filesystem(GetParam().type, GetParam().options);
    if (!filesystem.mounted())
        GTEST_SKIP() << filesystem.failure();
    // One file is replaced by a new one, the other, which has a second name,
    // rewritten in place with a shorter picture of many blocks.
    const std::string replaced = filesystem / "replaced.png", linked = filesystem / "linked.bmp";
    for (const std::string& path : {replaced, linked})
        ASSERT_EQ(runVelmora({"-d", "the old picture", "-w", "1000", "-f", path}).status, 0);
    ASSERT_EQ(link(linked.c_str(), (filesystem / "other.bmp").c_str()), 0);
    ASSERT_TRUE(filesystem.sync());
    for (const std::string& path : {replaced, linked}) {
        const Outcome outcome = runVelmora({"-d", "new", "-w", "900", "-f", path});
        EXPECT_EQ(outcome.status, 0) << path << ": " << outcome.err;
    }
    if (!filesystem.crash())
        GTEST_SKIP() << "this kernel cannot shut " << GetParam().type << " down as a crash would";
    ASSERT_TRUE(filesystem.remount()) << filesystem.failure();
    EXPECT_EQ(scanPicture(replaced).bytes, "new") << "replaced: " << statusOf(replaced).st_size << " bytes";
    EXPECT_TRUE(readFile(linked) == referencePicture({"-d", "new", "-w", "900"}, "linked.bmp"))
        << "in place: " << statusOf(linked).st_size << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Filesystems, FilesystemWithAJournal,
                         testing::Values(Filesystem{"ext4", "", "ext4"},
                                         Filesystem{"ext4", "noauto_da_alloc", "ext4_noauto_da_alloc"},
                                         Filesystem{"xfs", "", "xfs"}, Filesystem{"btrfs", "", "btrfs"}),
                         labelOf);
