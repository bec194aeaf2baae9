#pragma once

#include <string>

// Gives this test process a mount namespace of its own, whose mounts nothing
// outside it sees and none of which outlives it; the programs it starts
// share it. Empty, or why not: "needs root: ..." where this user may not.
std::string enterPrivateMountNamespace();

// A mount over a folder, made in a mount namespace of this test process's
// own, so that no mount outlives it. Where mounting is not allowed, nothing
// is mounted and the test can skip.
class PrivateMount {
public:
    PrivateMount(const std::string& source, const std::string& folder, const char* type, unsigned long flags,
                 const char* options);
    ~PrivateMount();
    PrivateMount(const PrivateMount&) = delete;
    PrivateMount& operator=(const PrivateMount&) = delete;
    bool mounted() const { return mounted_; }
    // Why nothing was mounted, for a skipped test to say: "needs root: ..."
    // for a user other than root; for root, what the kernel refused and why
    // root may not mount here (a container, a chroot), never "needs root".
    const std::string& failure() const { return failure_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string failure_;
};
