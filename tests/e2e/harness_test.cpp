// The harness that runs the program: what it starts must see nothing of the
// test, and what it cannot do must end the test or say why it skips.
#include "support/private_mount.h"
#include "support/run_program.h"

#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What a tmpfs mount over `folder` says it failed for, tried in a child
// process once `confine` has confined it; "<...>" where the child failed
// otherwise.
std::string mountFailureWhen(const std::function<bool()>& confine, const std::string& folder)
{
    int channel[2];
    if (pipe(channel) != 0)
        throw std::runtime_error("cannot make a pipe");
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("cannot fork");
    if (child == 0) {
        close(channel[0]);
        std::string said = "<not confined>";
        if (confine()) {
            const PrivateMount mount("tmpfs", folder, "tmpfs", 0, "size=64k");
            said = mount.mounted() ? "<mounted>" : mount.failure();
        }
        const bool sent = write(channel[1], said.data(), said.size()) == ssize_t(said.size());
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    std::string said;
    char buffer[512];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, size_t(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return said;
}

// Drops CAP_SYS_ADMIN, as a container's root is without it.
bool dropSystemAdministration()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    data[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective &= ~CAP_TO_MASK(CAP_SYS_ADMIN);
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

TEST(Harness, TheProgramStartsWithItsStandardStreamsAlone)
{
    struct Case {
        Stdout standardOutput;
        std::string descriptors;
    } const cases[] = {
        {Stdout::Captured, "0 1 2 "},
        {Stdout::Full, "0 1 2 "},
        {Stdout::Closed, "0 2 "},
    };
    for (const Case& c : cases) {
        const RunOptions options = {.standardOutput = c.standardOutput, .program = DESCRIPTOR_LISTER};
        // Several at once: no run may inherit what another is setting up.
        std::vector<std::future<Outcome>> runs;
        for (int run = 0; run < 8; ++run)
            runs.push_back(std::async(std::launch::async, [&] { return runVelmora({}, options); }));
        for (auto& run : runs) {
            const Outcome outcome = run.get();
            EXPECT_EQ(outcome.status, 0);
            EXPECT_EQ(outcome.err, c.descriptors);
        }
    }
}

TEST(Harness, WhatCannotBeStartedEndsTheTest)
{
    EXPECT_THROW(runVelmora({}, {.program = "/nonexistent/velmora"}), std::runtime_error);
    EXPECT_THROW(runVelmora({}, {.workDir = "/nonexistent"}), std::runtime_error);
    EXPECT_THROW(writeFile("/nonexistent/file", "bytes"), std::runtime_error);
}

TEST(Harness, AMountRefusedToRootSaysWhyRootMayNotMountNotThatItNeedsRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: is refused a mount as root";
    ScratchFolder folder;
    ASSERT_EQ(mkdir((folder / "mounted").c_str(), 0755), 0);
    // Root mounts on a machine of its own.
    EXPECT_EQ(mountFailureWhen([] { return true; }, folder / "mounted"), "<mounted>");
    // Root of a container without CAP_SYS_ADMIN.
    EXPECT_EQ(mountFailureWhen(dropSystemAdministration, folder / "mounted"),
              "root cannot mount tmpfs over " + (folder / "mounted") +
                  " here: making a mount namespace failed (Operation not permitted), without CAP_SYS_ADMIN (as in "
                  "a container)");
    // Root in a chroot, whose / is no mount point; the namespace keeps the
    // chroot to the child.
    const std::string chroot = folder.path();
    EXPECT_EQ(mountFailureWhen(
                  [&] {
                      return unshare(CLONE_NEWNS) == 0 &&
                             mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                             ::chroot(chroot.c_str()) == 0 && chdir("/") == 0;
                  },
                  "/mounted"),
              "root cannot mount tmpfs over /mounted here: making / private failed (Invalid argument): / is not a "
              "mount point (as in a chroot)");
}
