#!/usr/bin/env bash
# Runs the recipe of docs/many-machines.md as written (its ```sh blocks), but
# for jobs of 2 codes, against an sshd started here on two loopback
# addresses, which stand for two machines, with velmora on its PATH: every
# awkward text reaches its picture byte for byte (read back by zxing-cpp,
# through SCANNER, tests/support/scan_picture.cpp), both machines get work,
# and nothing is left behind on them.
#
#   many_machines_test.sh VELMORA SCANNER RECIPE      # exit 77: skipped, and says why
set -uo pipefail
velmora=$(realpath "$1")
scan=$(realpath "$2")
recipe=$(realpath "$3")
skip() { echo "skipped: $*"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

sshd=/usr/sbin/sshd
[[ -x $sshd ]] || skip "needs sshd: scripts/ensure-packages openssh-server (under systemd it also starts an ssh server on port 22)"
for tool in ssh ssh-keygen parallel tar python3; do
  command -v "$tool" >/dev/null || skip "needs $tool (scripts/packages lists its Debian package)"
done
getent passwd "$(id -u)" >/dev/null || skip "needs an account: ssh logs in as a user that has one, and user id $(id -u) has none"

scratch=$(mktemp -d)
sshd_pid=""
trap '[[ -z $sshd_pid ]] || kill "$sshd_pid"; rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir bin locales remote-tmp remote-tmp/1 remote-tmp/2 work
ln -s "$velmora" bin/velmora
ssh-keygen -q -t ed25519 -N '' -C host -f host_key
ssh-keygen -q -t ed25519 -N '' -C user -f user_key
cp user_key.pub authorized_keys

# The two "machines": the whole of 127.0.0.0/8 is this machine's loopback.
machines=(127.0.0.1 127.0.0.2)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The "machines" speak Latin-1, where the bytes of a UTF-8 "é" read as two
# letters: the recipe must take the list as UTF-8 all the same.
localedef -c -i fr_FR -f ISO-8859-1 "$scratch/locales/fr_FR.ISO-8859-1" >/dev/null 2>&1
[[ -e $scratch/locales/fr_FR.ISO-8859-1/LC_CTYPE ]] ||
  { echo "FAIL: localedef (from the locales package) could not build fr_FR.ISO-8859-1"; exit 1; }
# The sanitizers' settings reach velmora on the "machines" too.
environment="PATH=$scratch/bin:/usr/bin:/bin LOCPATH=$scratch/locales LANG=fr_FR.ISO-8859-1"
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [[ -z ${!name-} ]] || environment+=" $name=${!name}"
done
cat >sshd_config <<EOF
ListenAddress ${machines[0]}:$port
ListenAddress ${machines[1]}:$port
HostKey $scratch/host_key
AuthorizedKeysFile $scratch/authorized_keys
PidFile none
UsePAM no
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
# Each "machine" its own temporary folder, where the recipe makes its pictures.
Match LocalAddress ${machines[0]}
  SetEnv $environment TMPDIR=$scratch/remote-tmp/1
Match LocalAddress ${machines[1]}
  SetEnv $environment TMPDIR=$scratch/remote-tmp/2
EOF
{
  echo "Host *"
  echo "  Port $port"
  echo "  IdentityFile $scratch/user_key"
  echo "  IdentitiesOnly yes"
  echo "  UserKnownHostsFile $scratch/known_hosts"
  echo "  StrictHostKeyChecking yes"
  echo "  BatchMode yes"
  echo "  ControlMaster no"
  echo "  LogLevel ERROR"
} >ssh_config
for machine in "${machines[@]}"; do echo "[$machine]:$port $(cat host_key.pub)"; done >known_hosts

# As root, sshd wants its empty folder /run/sshd: where the machine has
# none, it gets one in a mount namespace of its own, seen by it alone.
start_sshd=("$sshd" -D -e -f "$scratch/sshd_config")
if [[ $(id -u) -eq 0 && ! -d /run/sshd ]]; then
  unshare -m --propagation private true 2>/dev/null ||
    skip "needs a mount namespace to give sshd the folder /run/sshd it wants as root (unshare -m is refused here)"
  start_sshd=(unshare -m --propagation private sh -c \
    'mount -t tmpfs -o mode=755 sshd-run /run && mkdir -m 755 /run/sshd && exec "$@"' sshd "${start_sshd[@]}")
fi
exec 3< <(exec "${start_sshd[@]}" 2>&1)
sshd_pid=$!
listening=0
while ((listening < ${#machines[@]})) && IFS= read -r -t 20 line <&3; do
  echo "$line" >>sshd.log
  [[ $line == "Server listening on "* ]] && listening=$((listening + 1))
done
((listening == ${#machines[@]})) || { cat sshd.log; skip "sshd did not start on port $port of ${machines[*]} (its log is above)"; }
# What sshd says from now on, lest it wait for a reader.
cat <&3 >>sshd.log &

export PARALLEL_SSH="ssh -F $scratch/ssh_config" PARALLEL_HOME="$scratch/parallel"

# The ```sh blocks of the recipe, in order.
blocks=()
block=""
inside=0
while IFS= read -r line; do
  if ((inside)); then
    if [[ $line == '```' ]]; then blocks+=("$block"); inside=0; else block+="$line"$'\n'; fi
  elif [[ $line == '```sh' ]]; then
    block="" inside=1
  fi
done <"$recipe"
((${#blocks[@]} == 2)) || { echo "FAIL: the recipe shows ${#blocks[@]} sh blocks, not 2 (check, make)"; exit 1; }
check=${blocks[0]}
make=${blocks[1]}
# Jobs of 2 codes, so that a short list makes several jobs for the two machines.
[[ $make == *$'\n'"codes_per_job=1000"$'\n'* || $make == "codes_per_job=1000"$'\n'* ]] ||
  { echo "FAIL: the recipe sets no codes_per_job=1000 on a line of its own"; exit 1; }
make=${make/codes_per_job=1000/codes_per_job=2}

printf '%s\n' "${machines[@]}" >work/machines.txt
chmod 755 work
cd work || exit 1

version=$(bash -c "$check" 2>&1)
for machine in "${machines[@]}"; do
  grep -q "^$machine"$'\t'".*version: " <<<"$version" || fail "the check names no velmora version on $machine: $version"
done

# Texts and names of every awkward kind, as batch_test.cpp has them: each
# text, then its picture's name.
ascii=$(printf "$(printf '\\%03o' $(seq 1 127))")
codes=(
  "https://example.com/tickets/1001" "ticket 1001.png"
  "$ascii" "every ASCII byte.png"
  $'two\nlines, a tab\tand \'quotes\' "$HOME" `id` \\' $'name\nwith a newline.bmp'
  "-d" "-leading dash.jpg"
  "-h" "-h.png"
  "--" "--.png"
  "--version" "--version.bmp"
  "-w 100" "-b 3.png"
  $'\n' $'\n.png'
  "Café crème, 東京" "  blanks  .png"
  "  blanks  " "'quoted' \"name\".png"
  "ünïcödé ☃" "ünïcödé ☃.jpg"
)
for ((i = 0; i < ${#codes[@]}; i += 2)); do printf '%s\0' -d "${codes[i]}" -f "${codes[i + 1]}"; done >codes.nul

# A job makes and removes a folder in its machine's temporary folder.
touch -d @0 ../remote-tmp/[12]
bash -o pipefail -c "$make" >make.out 2>make.err
status=$?
((status == 0)) || fail "the recipe ended with status $status: $(cat make.out make.err)"
[[ ! -s make.out && ! -s make.err ]] || fail "the recipe printed: $(cat make.out make.err)"
for ((i = 0; i < ${#codes[@]}; i += 2)); do
  if ! "$scan" "${codes[i + 1]}" >scanned 2>/dev/null; then
    fail "no picture that reads back in '${codes[i + 1]}'"
  elif ! printf '%s' "${codes[i]}" | cmp -s - scanned; then
    fail "'${codes[i + 1]}' holds $(od -c scanned | head -n 3), not the text"
  fi
done
[[ $(stat -c %a .) == 755 ]] || fail "the recipe changed the folder's mode to $(stat -c %a .)"
for machine in 1 2; do
  [[ $(stat -c %Y ../remote-tmp/$machine) != 0 ]] || fail "no job went to ${machines[machine - 1]}"
done

# A code that makes no picture: reported, the others made, the status not 0.
rm -f -- *.png *.jpg *.bmp
printf '%s\0' -d "" -f "empty.png" -d "fine" -f "fine.png" -d "also fine" -f "also fine.png" >codes.nul
bash -o pipefail -c "$make" >make.out 2>make.err
status=$?
((status != 0)) || fail "the recipe ended with status 0 though a code failed"
grep -q "The text is empty" make.err || fail "the failed code was not reported: $(cat make.out make.err)"
[[ ! -e empty.png ]] || fail "a picture of the empty text"
[[ $("$scan" fine.png 2>/dev/null) == fine ]] || fail "fine.png was not made"
[[ $("$scan" "also fine.png" 2>/dev/null) == "also fine" ]] ||
  fail "'also fine.png' was not made"

leftovers=$(find ../remote-tmp -mindepth 2)
[[ -z $leftovers ]] || fail "left on the machines: $leftovers"

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "ok: the recipe made every picture on ${machines[*]}"
