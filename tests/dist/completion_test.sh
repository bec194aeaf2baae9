#!/usr/bin/env bash
# Drives the bash completion the way bash does, in a plain shell without the
# bash-completion package: usage: completion_test.sh COMPLETION_SCRIPT
set -uo pipefail
source "$1"

failures=0

# The candidates offered for a command line; a trailing blank starts a new word.
candidates() {
    local line=$1
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _velmora velmora "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' ' -
}

expect() {
    local line=$1 want=$2 got
    got=$(candidates "$line")
    if [[ $got == "$want" ]]; then
        echo "ok: '$line'"
    else
        echo "FAIL: '$line' offered '$got', expected '$want'"
        failures=$((failures + 1))
    fi
}

[[ $(complete -p velmora) == "complete -F _velmora velmora" ]] || { echo "FAIL: not registered for velmora"; failures=1; }

all_options="-- --border --data --filename --help --level --version --width -b -d -f -h -l -w"
expect "velmora " "$all_options"
expect "velmora -" "$all_options"
expect "velmora --w" "--width"
expect "velmora -d x -w 300 -" "-- --border --filename --help --level --version -b -f -h -l"
expect "velmora --data x --level q -" "-- --border --filename --help --version --width -b -f -h -w"
expect "velmora -d x -- " ""
expect "velmora -d x -- -" ""
expect "velmora -d x -- -l " ""
expect "velmora x" ""

# Values: levels in the case begun, nothing for free text and numbers.
expect "velmora -l " "h l m q"
expect "velmora --level M" "M"
expect "velmora -l q" "q"
expect "velmora -d " ""
expect "velmora -d -" ""
expect "velmora -w " ""
expect "velmora --border " ""

# File names: folders and the six picture extensions, in any case.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir shots
touch -- a.png B.JPG c.jfif d.Jif e.bmp f.jpeg notes.txt noext png "my code.png" -odd.png shots/in.PNG shots/in.gif
expect "velmora -f " "-odd.png B.JPG a.png c.jfif d.Jif e.bmp f.jpeg my code.png shots"
expect "velmora -d x --filename s" "shots"
expect "velmora -f shots/" "shots/in.PNG"
expect "velmora -f -" "-odd.png"
expect "velmora -f n" ""

((failures == 0)) || { echo "$failures completion case(s) failed"; exit 1; }
