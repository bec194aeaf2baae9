#!/usr/bin/env bash
# Drives the bash completion the way bash does, in a plain shell without the
# bash-completion package: usage: completion_test.sh COMPLETION_SCRIPT
set -uo pipefail
completion=$(realpath "$1")
source "$completion"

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

# "~/", "$HOME/", "${HOME}/" and "~user/" lead to the folders they name, down
# into sub-folders, and the candidates keep the lead as typed.
HOME=$scratch
expect "velmora -f ~/s" "~/shots"
expect "velmora -f ~/shots/" "~/shots/in.PNG"
expect 'velmora -f $HOME/' '$HOME/-odd.png $HOME/B.JPG $HOME/a.png $HOME/c.jfif $HOME/d.Jif $HOME/e.bmp $HOME/f.jpeg $HOME/my\ code.png $HOME/shots'
expect 'velmora -f ${HOME}/shots/' '${HOME}/shots/in.PNG'
expect 'velmora -f $NO_SUCH_VARIABLE/' ""
# ~user reads the password database, not $HOME: a user with an account, and
# a fixture in that account's real home.
if me=$(id -un 2>/dev/null); then
    own_home=$(getent passwd "$me" | cut -d: -f6)
    [[ " $(candidates "velmora -f ~${me:0:2}") " == *" ~$me "* ]] || { echo "FAIL: '~${me:0:2}' does not offer ~$me"; failures=$((failures + 1)); }
    if own_fixture=$(mktemp -d "$own_home/.velmora-completion.XXXXXX" 2>/dev/null); then
        trap 'rm -rf "$scratch" "$own_fixture"' EXIT
        mkdir "$own_fixture/sub"
        touch "$own_fixture/in.Png" "$own_fixture/in.txt"
        fixture=${own_fixture##*/}
        expect "velmora -f ~$me/$fixture/" "~$me/$fixture/in.Png ~$me/$fixture/sub"
    else
        echo "skipped: '~$me/', since $own_home is not writable"
    fi
else
    echo "skipped: '~user', since user id $(id -u) has no account"
fi

# Extensions are matched by ASCII letters whatever the locale: under Turkish
# rules a locale's own lower case of "I" is the dotless "ı".
locales=$scratch/locales
mkdir "$locales"
touch A.JIF B.JFIF
# In a fresh shell: the C library reads LOCPATH from the environment it started with.
turkish() {
    LOCPATH=$locales LC_ALL=tr_TR.UTF-8 bash -c 'source "$1"
        dotted=I
        [[ ${dotted,,} == ı ]] || { echo "the Turkish locale is not in effect"; exit; }
        COMP_WORDS=(velmora -f "$2"); COMP_CWORD=2; COMPREPLY=()
        _velmora
        printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd" " -' turkish "$completion" "$1"
}
if localedef -c -i tr_TR -f UTF-8 "$locales/tr_TR.UTF-8" >/dev/null 2>&1; then
    for case in "A:A.JIF" "B:B.JFIF B.JPG" "s:shots"; do
        got=$(turkish "${case%%:*}")
        if [[ $got == "${case#*:}" ]]; then
            echo "ok: tr_TR.UTF-8 '-f ${case%%:*}'"
        else
            echo "FAIL: tr_TR.UTF-8 '-f ${case%%:*}' offered '$got', expected '${case#*:}'"
            failures=$((failures + 1))
        fi
    done
else
    echo "FAIL: could not make the tr_TR.UTF-8 locale"
    failures=$((failures + 1))
fi

((failures == 0)) || { echo "$failures completion case(s) failed"; exit 1; }
