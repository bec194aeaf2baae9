# bash completion for velmora. Uses only bash's own compgen, so it works
# with or without the bash-completion package.

_velmora()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()

    # Past "--" the program reads nothing more.
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && return
    done

    case $prev in
        -d|--data|-w|--width|-b|--border)
            return
            ;;
        -l|--level)
            # Offer the case the user started in.
            local levels="l m q h"
            [[ $cur == [LMQH]* ]] && levels="L M Q H"
            mapfile -t COMPREPLY < <(compgen -W "$levels" -- "$cur")
            return
            ;;
        -f|--filename)
            _velmora_pictures "$cur"
            return
            ;;
    esac

    # Every argument is an option or an option's value.
    [[ -z $cur || $cur == -* ]] || return
    # The parser refuses an option given twice, so offer only those not given yet.
    local pair short long given options=()
    for pair in -d:--data -f:--filename -w:--width -b:--border -l:--level -h:--help :--version :--; do
        short=${pair%%:*} long=${pair#*:} given=0
        for ((i = 1; i < COMP_CWORD; i++)); do
            [[ ${COMP_WORDS[i]} == "$short" || ${COMP_WORDS[i]} == "$long" ]] && given=1
        done
        ((given)) && continue
        [[ -n $short ]] && options+=("$short")
        options+=("$long")
    done
    mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$cur")
}

# Folders, to walk into, and the files whose extension names a picture format,
# as bash completes file names: "~/", "~user/" and "$HOME/" (or any "$NAME/")
# lead to the folders they name, and a lone "~us" completes user names.
_velmora_pictures()
{
    local cur=$1 typed= real= path name
    compopt -o filenames 2>/dev/null
    if [[ $cur == \~* && $cur != */* ]]; then
        mapfile -t COMPREPLY < <(compgen -P '~' -u -- "${cur#\~}")
        return
    fi
    # compgen keeps "~" and "~user" as typed but cannot test them as folders,
    # and expands no variable at all: work on the real path and show the
    # candidates with the lead the user typed.
    if [[ $cur == \~*/* ]]; then
        typed=${cur%%/*}
        name=${typed#\~}
        if [[ -z $name ]]; then
            real=$HOME
        else
            real=$(getent passwd -- "$name" | cut -d: -f6)
        fi
        [[ -n $real ]] || return
        cur=$real/${cur#*/}
    elif [[ $cur =~ ^\$(\{([A-Za-z_][A-Za-z0-9_]*)\}|([A-Za-z_][A-Za-z0-9_]*))/ ]]; then
        typed=${BASH_REMATCH[0]%/}
        name=${BASH_REMATCH[2]:-${BASH_REMATCH[3]}}
        real=${!name-}
        [[ -n $real ]] || return
        cur=$real/${cur#*/}
        # Readline would quote the "$": quote the rest here instead.
        compopt -o noquote 2>/dev/null
    fi
    while IFS= read -r path; do
        # Extensions compared letter by letter: a locale's own case folding
        # (Turkish "I" to dotless "ı") must not hide a file the program takes.
        if [[ -d $path ]] || [[ $path == *.[pP][nN][gG] || $path == *.[bB][mM][pP] || $path == *.[jJ][pP][gG] ||
            $path == *.[jJ][pP][eE][gG] || $path == *.[jJ][fF][iI][fF] || $path == *.[jJ][iI][fF] ]]; then
            [[ -n $typed ]] && path=$typed/${path#"$real"/}
            if [[ $typed == \$* ]]; then
                printf -v path '%s/%q' "$typed" "${path#"$typed"/}"
            fi
            COMPREPLY+=("$path")
        fi
    done < <(compgen -f -- "$cur")
}

complete -F _velmora velmora
