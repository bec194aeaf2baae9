#!/usr/bin/env bash
# Runs scripts/ensure-packages against stand-ins for dpkg-query, id, sudo and
# apt-get, and checks what it would install and how: usage:
# ensure_packages_test.sh ENSURE_PACKAGES
set -uo pipefail
script=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/status"
log=$scratch/log

# dpkg-query -W -f=... NAME prints the status kept in status/NAME.
cat >"$scratch/bin/dpkg-query" <<END
#!/bin/bash
cat "$scratch/status/\${!#}" 2>/dev/null
END
cat >"$scratch/bin/id" <<END
#!/bin/bash
cat "$scratch/uid"
END
# Like Debian's sudo: the command runs in a reset environment, with only the
# settings given on sudo's command line.
cat >"$scratch/bin/sudo" <<END
#!/bin/bash
echo "sudo \$*" >>"$log"
exec env -i PATH="\$PATH" "\$@"
END
cat >"$scratch/bin/apt-get" <<END
#!/bin/bash
echo "apt-get \$* (DEBIAN_FRONTEND=\${DEBIAN_FRONTEND-})" >>"$log"
END
chmod +x "$scratch"/bin/*
printf 'install ok installed' >"$scratch/status/cmake"
printf 'hold ok installed' >"$scratch/status/g++"
printf 'deinstall ok config-files' >"$scratch/status/zlib1g-dev"

failures=0
# expect UID "PACKAGES" "APT CALLS": runs the script as that user id.
expect() {
    local uid=$1 packages=$2 want=$3 got
    echo "$uid" >"$scratch/uid"
    : >"$log"
    # shellcheck disable=SC2086
    PATH="$scratch/bin:$PATH" DEBIAN_FRONTEND= "$script" $packages 2>/dev/null
    got=$(<"$log")
    if [[ $got == "$want" ]]; then
        echo "ok: uid $uid, $packages"
    else
        echo "FAIL: uid $uid, $packages: got"$'\n'"$got"$'\n'"expected"$'\n'"$want"
        failures=$((failures + 1))
    fi
}

# Installed or held: nothing to do, not even apt-get update.
expect 1000 "cmake g++" ""
expect 0 "cmake g++" ""
# Missing, or removed with its configuration kept: installed, with apt-get
# non-interactive through sudo and as root alike.
expect 1000 "cmake g++ zlib1g-dev libpng-dev" "sudo DEBIAN_FRONTEND=noninteractive apt-get update -qq
apt-get update -qq (DEBIAN_FRONTEND=noninteractive)
sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends zlib1g-dev libpng-dev
apt-get install -y -qq --no-install-recommends zlib1g-dev libpng-dev (DEBIAN_FRONTEND=noninteractive)"
expect 0 "libpng-dev" "apt-get update -qq (DEBIAN_FRONTEND=noninteractive)
apt-get install -y -qq --no-install-recommends libpng-dev (DEBIAN_FRONTEND=noninteractive)"

((failures == 0)) || { echo "$failures case(s) failed"; exit 1; }
