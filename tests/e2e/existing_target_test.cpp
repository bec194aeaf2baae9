// Names that already lead somewhere when a picture is written there: an
// existing file is replaced whole and keeps its permissions, and a symbolic
// link is written through and stays.
#include "support/picture_reader.h"
#include "support/run_program.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(FileWrite, AnExistingFileIsReplacedWholeAndKeepsItsPermissions)
{
    ScratchFolder folder;
    writeFile(folder / "old.png", std::string(100000, 'o'));
    // The mode is set after writing, so the check below shows that the replacement kept the
    // existing mode rather than applying one of its own.
    chmod((folder / "old.png").c_str(), 0640);
    ASSERT_EQ(runVelmora({"-d", "new", "-f", "old.png"}, {.workDir = folder.path()}).status, 0);
    EXPECT_EQ(scanPicture(folder / "old.png").bytes, "new");
    struct stat status;
    ASSERT_EQ(stat((folder / "old.png").c_str(), &status), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // Only the target remains, with no temporary file left beside it.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"old.png"});
}

TEST(FileWrite, ASymbolicLinkIsFollowedAndStays)
{
    ScratchFolder linkFolder;
    ScratchFolder fileFolder;
    writeFile(fileFolder / "real.png", "old bytes");
    ASSERT_EQ(symlink((fileFolder / "real.png").c_str(), (linkFolder / "link.png").c_str()), 0);
    // A relative, dangling target resolves inside linkFolder, so writing through it must create
    // later.png there.
    ASSERT_EQ(symlink("later.png", (linkFolder / "dangling.png").c_str()), 0);

    ASSERT_EQ(runVelmora({"-d", "via link", "-f", "link.png"}, {.workDir = linkFolder.path()}).status, 0);
    ASSERT_EQ(runVelmora({"-d", "new file", "-f", "dangling.png"}, {.workDir = linkFolder.path()}).status, 0);

    // Both names must still be symbolic links afterwards, not regular files put in their place.
    EXPECT_TRUE(std::filesystem::is_symlink(linkFolder / "link.png"));
    EXPECT_EQ(scanPicture(fileFolder / "real.png").bytes, "via link");
    EXPECT_TRUE(std::filesystem::is_symlink(linkFolder / "dangling.png"));
    EXPECT_EQ(scanPicture(linkFolder / "later.png").bytes, "new file");
    EXPECT_EQ(linkFolder.entries(), (std::vector<std::string>{"dangling.png", "later.png", "link.png"}));
    EXPECT_EQ(fileFolder.entries(), std::vector<std::string>{"real.png"});
}
