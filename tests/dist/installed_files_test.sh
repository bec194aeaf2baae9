#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what lands there:
# usage: installed_files_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log"

# Exactly these, and nothing outside the prefix.
expected="bin/velmora
share/bash-completion/completions/velmora
share/doc/velmora/README.md.gz
share/doc/velmora/copyright
share/man/man1/velmora.1.gz"
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[[ $installed == "$expected" ]] || fail "installed files:"$'\n'"$installed"
while IFS= read -r path; do
    [[ $path == "$prefix"/* ]] || fail "installed outside the prefix: $path"
done <"$build/install_manifest.txt"

# The program runs from there, end to end.
[[ -x $prefix/bin/velmora ]] || fail "bin/velmora is not executable"
version=$("$prefix/bin/velmora" --version | sed -n 's/^.*  version: //p')
(cd "$scratch" && LC_ALL=C.UTF-8 "$prefix/bin/velmora" -d "installed" -f out.png) || fail "the installed program failed"
[[ $(head -c 8 "$scratch/out.png" | od -An -tx1 | tr -d ' ') == 89504e470d0a1a0a ]] || fail "no PNG written"

# The manual page: it renders without a warning, names the version the program
# prints, has the usual sections and describes every option the program has.
page=$(gzip -dc "$prefix/share/man/man1/velmora.1.gz")
warnings=$(groff -man -Tutf8 -ww -z <<<"$page" 2>&1)
[[ -z $warnings ]] || fail "groff warns: $warnings"
[[ $(head -n1 <<<"$page") == ".TH VELMORA 1 \"\" \"velmora $version\" \"User Commands\"" ]] ||
    fail "title line is not for version $version: $(head -n1 <<<"$page")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES BUGS; do
    grep -qx "\.SH \"\?$section\"\?" <<<"$page" || fail "no section $section"
done
# One line per paragraph, unhyphenated, so that phrases can be looked for;
# bold and underline as backspaced overstrikes (-P-c; groff 1.23, as in
# Debian 13, writes SGR escapes otherwise), taken out again.
rendered=$(groff -man -Tutf8 -P-c -rLL=1000n -rHY=0 <<<"$page" 2>/dev/null | sed 's/.\x08//g')
options=$(sed -n '/^OPTIONS/,/^EXIT STATUS/p' <<<"$rendered")
for option in $("$prefix/bin/velmora" --help | grep -E '^   -' | grep -oE '(^| )--?[a-z_]*' | tr -d ' '); do
    grep -qE -- "(^|[ ,])$option([ ,]|$)" <<<"$options" || fail "option $option is not described"
done
for fact in "784 bytes" "from 100 to 1000; default 200" "from 2 to 20; default 2" "default qrcode.png" "default m."; do
    grep -q -- "$fact" <<<"$rendered" || fail "the page does not say '$fact'"
done

[[ $(gzip -dc "$prefix/share/doc/velmora/README.md.gz" | head -n1) == "# velmora" ]] || fail "the README is not velmora's"

# The completion file loads and registers itself.
(source "$prefix/share/bash-completion/completions/velmora" && [[ $(complete -p velmora) == *" _velmora velmora" ]]) ||
    fail "the completion does not register for velmora"

((failures == 0)) || exit 1
echo "installed files ok (version $version)"
