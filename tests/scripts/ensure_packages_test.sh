#!/usr/bin/env bash
# Runs scripts/ensure-packages against stand-ins for dpkg-query, id, sudo,
# apt-config and apt-get, and checks what it would install and how, and that it
# says when it waits for another package manager: usage:
# ensure_packages_test.sh ENSURE_PACKAGES
set -uo pipefail
script=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/status" "$scratch/dpkg" "$scratch/lists"
log=$scratch/log

# dpkg-query -W -f=... NAME prints the lines kept in status/NAME, one for each
# architecture the package is known in; this machine is amd64.
cat >"$scratch/bin/dpkg-query" <<END
#!/bin/bash
cat "$scratch/status/\${!#}" 2>/dev/null
END
cat >"$scratch/bin/dpkg" <<END
#!/bin/bash
[[ \$* == --print-architecture ]] && echo amd64
END
cat >"$scratch/bin/id" <<END
#!/bin/bash
case \$* in
-u) cat "$scratch/uid" ;;
-Gn) cat "$scratch/groups" ;;
-un) echo someone ;;
esac
END
# Like Debian's sudo: the command runs in a reset environment, with only the
# settings given on sudo's command line. Without the file "rights", the user
# may not use it (asked without a password, it says one is required).
cat >"$scratch/bin/sudo" <<END
#!/bin/bash
if [[ \$1 == -n ]]; then
  [[ -f "$scratch/rights" ]] && exit 0
  echo "sudo: a password is required" >&2
  exit 1
fi
[[ \$1 == -* ]] && { echo "sudo \$*" >>"$log"; exit 1; }
echo "sudo \$*" >>"$log"
exec env -i PATH="\$PATH" "\$@"
END
cat >"$scratch/bin/apt-get" <<END
#!/bin/bash
echo "apt-get \$* (DEBIAN_FRONTEND=\${DEBIAN_FRONTEND-})" >>"$log"
END
# apt's locks, in folders of the test's own.
cat >"$scratch/bin/apt-config" <<END
#!/bin/bash
echo "dpkg_status='$scratch/dpkg/status' lists='$scratch/lists/'"
END
touch "$scratch/dpkg/lock-frontend" "$scratch/dpkg/lock" "$scratch/lists/lock"
chmod +x "$scratch"/bin/*
echo 'amd64 install ok installed' >"$scratch/status/cmake"
echo 'amd64 hold ok installed' >"$scratch/status/g++"
echo 'amd64 deinstall ok config-files' >"$scratch/status/zlib1g-dev"
# With i386 added: installed for both, for all, or for i386 alone (which
# builds nothing here).
printf 'amd64 install ok installed\ni386 install ok installed\n' >"$scratch/status/libc6-dev"
printf 'i386 install ok installed\namd64 install ok installed\n' >"$scratch/status/libgcc-s1"
echo 'all install ok installed' >"$scratch/status/libtclap-dev"
printf 'i386 install ok installed\namd64 deinstall ok config-files\n' >"$scratch/status/libjpeg-dev"
echo 'i386 install ok installed' >"$scratch/status/libqrencode-dev"
touch "$scratch/rights"
echo users >"$scratch/groups"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# expect UID "PACKAGES" "APT CALLS": runs the script as that user id.
expect() {
    local uid=$1 packages=$2 want=$3 got
    echo "$uid" >"$scratch/uid"
    : >"$log"
    # shellcheck disable=SC2086
    PATH="$scratch/bin:$PATH" DEBIAN_FRONTEND= "$script" $packages 2>"$scratch/said"
    got=$(<"$log")
    if [[ $got == "$want" ]]; then
        echo "ok: uid $uid, $packages"
    else
        fail "uid $uid, $packages: got"$'\n'"$got"$'\n'"expected"$'\n'"$want"
    fi
}

# Installed or held: nothing to do, not even apt-get update.
expect 1000 "cmake g++" ""
expect 0 "cmake g++" ""
expect 1000 "libc6-dev libgcc-s1 libtclap-dev" ""
# Missing, or removed with its configuration kept: installed, with apt-get
# non-interactive through sudo and as root alike.
# apt-get waits for the locks of another package manager rather than fail.
lock_wait="-o DPkg::Lock::Timeout=300"
expect 1000 "cmake g++ zlib1g-dev libpng-dev" "sudo DEBIAN_FRONTEND=noninteractive apt-get $lock_wait update -qq
apt-get $lock_wait update -qq (DEBIAN_FRONTEND=noninteractive)
sudo DEBIAN_FRONTEND=noninteractive apt-get $lock_wait install -y -qq --no-install-recommends zlib1g-dev libpng-dev
apt-get $lock_wait install -y -qq --no-install-recommends zlib1g-dev libpng-dev (DEBIAN_FRONTEND=noninteractive)"
expect 0 "libpng-dev" "apt-get $lock_wait update -qq (DEBIAN_FRONTEND=noninteractive)
apt-get $lock_wait install -y -qq --no-install-recommends libpng-dev (DEBIAN_FRONTEND=noninteractive)"
! grep -q waiting "$scratch/said" || fail "said it waits while no lock is held: $(<"$scratch/said")"
# Installed for another architecture only is missing for this one.
expect 0 "libtclap-dev libjpeg-dev libqrencode-dev" "apt-get $lock_wait update -qq (DEBIAN_FRONTEND=noninteractive)
apt-get $lock_wait install -y -qq --no-install-recommends libjpeg-dev libqrencode-dev (DEBIAN_FRONTEND=noninteractive)"

# A user whom sudo does not let in, with no terminal to type a password at and
# outside the group sudo: told the line to ask for, never asked for a password.
rm "$scratch/rights"
expect 1000 "cmake libpng-dev zlib1g-dev" ""
[[ $(tail -n 1 "$scratch/said") == "  sudo apt-get install --no-install-recommends libpng-dev zlib1g-dev" ]] ||
    fail "without sudo rights, said: $(<"$scratch/said")"
PATH="$scratch/bin:$PATH" "$script" cmake </dev/null >/dev/null 2>&1 || fail "failed with nothing missing and no sudo rights"
PATH="$scratch/bin:$PATH" "$script" libpng-dev </dev/null >/dev/null 2>&1 && fail "succeeded without installing"

# Why this user cannot install, with no terminal (as here, under ctest) and at
# one (script(1) gives the run a terminal of its own): outside the group sudo,
# the same reason either way; inside it, no terminal to type a password at,
# or sudo's own refusal once asked.
# reason GROUPS TERMINAL: the line that says why, as the script said it.
reason() {
    echo "$1" >"$scratch/groups"
    local run="PATH='$scratch/bin:$PATH' '$script' libpng-dev 2>'$scratch/said'"
    if [[ $2 == terminal ]]; then
        script -qec "$run" /dev/null >/dev/null </dev/null
    else
        setsid bash -c "$run" </dev/null >/dev/null
    fi
    sed -n 's/^velmora setup: \(.*\); to install them, an administrator runs:$/\1/p' "$scratch/said"
}
for terminal in none terminal; do
    said=$(reason "users" $terminal)
    [[ $said == "installing needs root, and someone is not in the group sudo" ]] ||
        fail "outside the group sudo, terminal $terminal: said $said"
done
said=$(reason "users sudo" none)
[[ $said == "installing needs root, and sudo needs a password but there is no terminal to type it" ]] ||
    fail "in the group sudo, no terminal: said $said"
said=$(reason "users sudo" terminal)
[[ $said == "sudo did not let someone in" ]] || fail "in the group sudo, at a terminal: said $said"
echo users >"$scratch/groups"
touch "$scratch/rights"

# Each lock held as apt and dpkg hold it (fcntl), by a process that says when
# it has it: the script says once that it waits, and for whom.
for lock in dpkg/lock-frontend dpkg/lock lists/lock; do
    coproc holder { exec python3 -c 'import fcntl, sys, time
lock = open(sys.argv[1], "a")
fcntl.lockf(lock, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(60)' "$scratch/$lock"; }
    read -r _ <&"${holder[0]}"
    expect 0 "libpng-dev" "apt-get $lock_wait update -qq (DEBIAN_FRONTEND=noninteractive)
apt-get $lock_wait install -y -qq --no-install-recommends libpng-dev (DEBIAN_FRONTEND=noninteractive)"
    said=$(grep waiting "$scratch/said")
    [[ $said == "velmora setup: waiting (up to 5 minutes) for another package manager to finish: python3 (process $holder_PID) holds $scratch/$lock" ]] ||
        fail "held $lock, said: $(<"$scratch/said")"
    kill "$holder_PID"
    wait "$holder_PID" 2>/dev/null
done

((failures == 0)) || { echo "$failures case(s) failed"; exit 1; }
