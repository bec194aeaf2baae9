// How the file stage decides to write a file, from what it knows of the
// filesystem and of the file: plain functions, checked here as any user,
// beside the end-to-end cases that mount the filesystems themselves.
#include "file/durability.h"
#include "file/file_bytes.h"
#include "file/file_entry.h"
#include "file/filesystem.h"
#include "file/temporary_name.h"
#include "file/write_way.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

// What ext4 lists in /proc/fs/ext4/DEVICE/options, abridged: with a journal
// it names the data mode; without one it names none.
constexpr const char* ext4Ordered = "rw\nbsddf\ndelalloc\nbarrier\nauto_da_alloc\nuser_xattr\nacl\ndata=ordered\n";
// These options name a data mode other than ordered, and the cases still expect started writeback
// to be kept in order.
constexpr const char* ext4Journalled = "rw\ndelalloc\nbarrier\nauto_da_alloc\ndata=journal\n";
constexpr const char* ext4Writeback = "rw\ndelalloc\nbarrier\nauto_da_alloc\ndata=writeback\n";
// There is no data= line here. Without a journal the cases expect no ordering.
constexpr const char* ext4NoJournal = "rw\nbsddf\ndelalloc\nnojournal_checksum\nbarrier\nauto_da_alloc\n";
// Turning auto_da_alloc off leaves data=ordered in force, so ordering still holds.
constexpr const char* ext4NoAutoDaAlloc = "rw\ndelalloc\nnoauto_da_alloc\ndata=ordered\n";

constexpr long xfsMagic = XFS_SUPER_MAGIC, fuseMagic = FUSE_SUPER_MAGIC;
// unknownMagic matches none of the listed types, so it takes the defaults: every flag false, and
// Flush before a rename.
constexpr long bcachefsMagic = 0xca451a4e, nilfsMagic = 0x3434, unknownMagic = 0x12345678;

// Every described filesystem gets 4096-byte blocks and 1000 free blocks. Leaving ext4Options empty
// stands for options that could not be read.
Filesystem filesystemOf(long type, std::optional<std::string_view> ext4Options = std::nullopt)
{
    return describeFilesystem(type, 4096, 1000, ext4Options);
}

} // namespace

// Only tmpfs and ramfs forget on a crash. Of the ext4 options, only the ordered and journal data
// modes order started writeback. Writeback mode, a missing journal and unreadable options do not.
// btrfs orders it and copies on write. bcachefs and nilfs copy on write without that ordering.
TEST(FileDecisions, WhatEachFilesystemDoesWithDataBeforeARename)
{
    struct Case {
        const char* label;
        long type;
        std::optional<std::string_view> ext4Options;
        bool forgetsOnCrash, ordersStartedWriteback, copiesOnWrite;
    } const cases[] = {
        {"tmpfs", long(TMPFS_MAGIC), {}, true, false, false},
        {"ramfs", long(RAMFS_MAGIC), {}, true, false, false},
        {"btrfs", long(BTRFS_SUPER_MAGIC), {}, false, true, true},
        {"ext4 ordered", long(EXT4_SUPER_MAGIC), ext4Ordered, false, true, false},
        {"ext4 journalled", long(EXT4_SUPER_MAGIC), ext4Journalled, false, true, false},
        {"ext4 ordered, noauto_da_alloc", long(EXT4_SUPER_MAGIC), ext4NoAutoDaAlloc, false, true, false},
        {"ext4 writeback", long(EXT4_SUPER_MAGIC), ext4Writeback, false, false, false},
        {"ext4 without a journal", long(EXT4_SUPER_MAGIC), ext4NoJournal, false, false, false},
        {"ext4 whose options cannot be read", long(EXT4_SUPER_MAGIC), {}, false, false, false},
        {"xfs", xfsMagic, {}, false, false, false},
        {"fuse", fuseMagic, {}, false, false, false},
        {"bcachefs", bcachefsMagic, {}, false, false, true},
        {"nilfs", nilfsMagic, {}, false, false, true},
        {"unknown", unknownMagic, {}, false, false, false},
    };
    for (const Case& c : cases) {
        const Filesystem filesystem = filesystemOf(c.type, c.ext4Options);
        EXPECT_EQ(filesystem.forgetsOnCrash, c.forgetsOnCrash) << c.label;
        EXPECT_EQ(filesystem.ordersStartedWriteback, c.ordersStartedWriteback) << c.label;
        EXPECT_EQ(filesystem.copiesOnWrite, c.copiesOnWrite) << c.label;
    }
    // A data mode is a whole line, not part of one.
    EXPECT_FALSE(filesystemOf(long(EXT4_SUPER_MAGIC), "rw\nnodata=ordered\ndata=ordered2\n").ordersStartedWriteback);
}

// safetyBeforeRename asks only for started writeback where the filesystem orders it. Where
// ordering is not known it flushes. It does nothing on a filesystem that forgets on a crash, or
// when the replaced file is empty, even on ext4 in writeback mode.
TEST(FileDecisions, AReplacementIsMadeSafeAsItsFilesystemNeeds)
{
    struct Case {
        const char* label;
        Filesystem filesystem;
        off_t replacedSize;
        DataSafety safety;
    } const cases[] = {
        {"ext4 ordered", filesystemOf(long(EXT4_SUPER_MAGIC), ext4Ordered), 900, DataSafety::StartWriteback},
        {"ext4 writeback", filesystemOf(long(EXT4_SUPER_MAGIC), ext4Writeback), 900, DataSafety::Flush},
        {"ext4 without a journal", filesystemOf(long(EXT4_SUPER_MAGIC), ext4NoJournal), 900, DataSafety::Flush},
        {"ext4 unknown", filesystemOf(long(EXT4_SUPER_MAGIC)), 900, DataSafety::Flush},
        {"btrfs", filesystemOf(long(BTRFS_SUPER_MAGIC)), 900, DataSafety::StartWriteback},
        {"xfs", filesystemOf(xfsMagic), 900, DataSafety::Flush},
        {"unknown", filesystemOf(unknownMagic), 900, DataSafety::Flush},
        {"tmpfs", filesystemOf(long(TMPFS_MAGIC)), 900, DataSafety::Nothing},
        {"an empty file on xfs", filesystemOf(xfsMagic), 0, DataSafety::Nothing},
        {"an empty file on ext4", filesystemOf(long(EXT4_SUPER_MAGIC), ext4Writeback), 0, DataSafety::Nothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safetyBeforeRename(c.filesystem, c.replacedSize), c.safety) << c.label;
}

// TargetFacts lists the link count, whether the link's folder is known, and whether that folder
// keeps its names. Only one link, a known place and a folder that lets names go lead to
// ReplaceWhole.
TEST(FileDecisions, OnlyAFileWithOneKnownNameInAFolderThatLetsNamesGoIsReplacedWhole)
{
    struct Case {
        TargetFacts target;
        WriteWay way;
    } const cases[] = {
        {{1, true, false}, WriteWay::ReplaceWhole},
        {{2, true, false}, WriteWay::InPlace},  // its other name would keep the old bytes
        {{0, true, false}, WriteWay::InPlace},  // removed meanwhile
        {{1, false, false}, WriteWay::InPlace}, // where it is linked is not known
        {{1, true, true}, WriteWay::InPlace},   // the folder would keep the temporary name
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseWay(c.target), c.way)
            << c.target.links << " links, located " << c.target.located << ", fixed " << c.target.folderFixed;
}

// Room is not claimed ahead where blocks are copied on write or shared through a reflink. The file
// is emptied first unless its size is 0. Writeback is started except on tmpfs, which forgets
// everything on a crash anyway.
TEST(FileDecisions, InPlaceTheOldBytesGoFirstAndRoomIsClaimedWhereItCanBe)
{
    struct Case {
        const char* label;
        Filesystem filesystem;
        bool sharesBlocks;
        off_t size;
        InPlacePlan plan;
    } const cases[] = {
        {"ext4", filesystemOf(long(EXT4_SUPER_MAGIC), ext4Ordered), false, 900, {true, true, true}},
        {"xfs", filesystemOf(xfsMagic), false, 900, {true, true, true}},
        {"an empty file", filesystemOf(xfsMagic), false, 0, {true, false, true}},
        {"reflinked blocks on xfs", filesystemOf(xfsMagic), true, 900, {false, true, true}},
        {"btrfs", filesystemOf(long(BTRFS_SUPER_MAGIC)), false, 900, {false, true, true}},
        {"bcachefs", filesystemOf(bcachefsMagic), false, 900, {false, true, true}},
        {"fuse", filesystemOf(fuseMagic), false, 900, {true, true, true}},
        {"tmpfs", filesystemOf(long(TMPFS_MAGIC)), false, 900, {true, true, false}},
    };
    for (const Case& c : cases) {
        const InPlacePlan plan = planInPlace(c.filesystem, c.sharesBlocks, c.size);
        EXPECT_EQ(plan.claimRoom, c.plan.claimRoom) << c.label;
        EXPECT_EQ(plan.emptyFirst, c.plan.emptyFirst) << c.label;
        EXPECT_EQ(plan.startWriteback, c.plan.startWriteback) << c.label;
    }
}

TEST(FileDecisions, RoomOnceEmptiedCountsFreeBlocksAndTheFilesOwn)
{
    // There are 10 free blocks of 4096 bytes. Own blocks come in 512-byte units, so 8 of them free
    // one more block: 11 * 4096 bytes fit and one byte more does not. 80 own blocks free 10
    // blocks, so 20 * 4096 bytes fit.
    const Filesystem filesystem = describeFilesystem(xfsMagic, 4096, 10, std::nullopt);
    struct Case {
        std::uint64_t ownBlocks; // of 512 bytes
        std::uint64_t size;
        bool room;
    } const cases[] = {
        {0, 10 * 4096, true},      {0, 10 * 4096 + 1, false}, {8, 10 * 4096 + 1, true},
        {8, 11 * 4096, true},      {8, 11 * 4096 + 1, false}, {0, 0, true},
        {80, 20 * 4096, true},     {80, 20 * 4096 + 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roomOnceEmptied(filesystem, c.ownBlocks, c.size), c.room) << c.ownBlocks << " " << c.size;
    // Room that is not known is not assumed.
    EXPECT_FALSE(roomOnceEmptied(describeFilesystem(xfsMagic, 0, 1000, std::nullopt), 0, 1));
}

// An absolute path opens its folder, which must be the same inode and device as "/". A bare name
// uses AT_FDCWD as its folder. A path whose last part names a folder, through a trailing slash,
// "." or "..", fails with EISDIR.
TEST(FileEntries, ANameIsFoundInTheFolderItsPathNames)
{
    struct stat root, found;
    ASSERT_EQ(stat("/", &root), 0);
    const Result<FileEntry, WriteFailure> inRoot = entryOfPath("/picture.png");
    ASSERT_TRUE(inRoot);
    ASSERT_EQ(fstat(inRoot->folder.get(), &found), 0);
    EXPECT_EQ(found.st_ino, root.st_ino);
    EXPECT_EQ(found.st_dev, root.st_dev);
    EXPECT_EQ(inRoot->name, "picture.png");

    const Result<FileEntry, WriteFailure> here = entryOfPath("picture.png");
    ASSERT_TRUE(here);
    EXPECT_EQ(here->folder.get(), AT_FDCWD);
    EXPECT_EQ(here->name, "picture.png");

    for (const char* folder : {"/", "x/", ".", "..", "x/.", "x/.."}) {
        const Result<FileEntry, WriteFailure> entry = entryOfPath(folder);
        ASSERT_FALSE(entry) << folder;
        EXPECT_EQ(entry.failure().error, EISDIR) << folder;
    }
}

// A name is the prefix followed by 12 more characters. Two calls in a row must not give the same
// name.
TEST(FileEntries, TemporaryNamesBeginWithTheCallersPrefixAndDiffer)
{
    const Result<std::string, WriteFailure> first = unpredictableName(".prefix-"), second = unpredictableName(".prefix-");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->rfind(".prefix-", 0), 0u);
    EXPECT_EQ(first->size(), std::string(".prefix-").size() + 12);
    EXPECT_NE(*first, *second);
}
