#pragma once

#include "inode_flags.h"
#include "write_failure.h"

#include "common/result.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// Everything of a file that a plain write into it keeps, but its bytes.
struct Attributes {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    // Name and value of each extended attribute, ACLs among them, by name.
    std::vector<std::pair<std::string, std::string>> extended;
    std::optional<int> flags;
    std::optional<Layout> layout;
    friend bool operator==(const Attributes&, const Attributes&) = default;
};

// The file's attributes as they are now, or why they cannot be read.
[[nodiscard]] Result<Attributes, WriteFailure> readAttributes(int file);

// Gives `copy` the layout of `wanted`, which takes only while it has no data
// yet. Why not, as where the user may not set its project ID.
[[nodiscard]] std::optional<WriteFailure> giveLayout(const Attributes& wanted, int copy);

// Gives `copy` exactly the attributes `wanted`, less the set-user-ID and
// set-group-ID bits and the capabilities that a write into the file by this
// process would clear. Why not, when any of them cannot be given, as when a
// user may not give a file away or set a privileged attribute.
[[nodiscard]] std::optional<WriteFailure> giveAttributes(const Attributes& wanted, int copy);
