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

# Folders, to walk into, and the files whose extension names a picture format.
_velmora_pictures()
{
    local path
    compopt -o filenames 2>/dev/null
    while IFS= read -r path; do
        if [[ -d $path ]]; then
            COMPREPLY+=("$path")
        else
            case ${path,,} in
                *.png|*.bmp|*.jpg|*.jpeg|*.jfif|*.jif) COMPREPLY+=("$path") ;;
            esac
        fi
    done < <(compgen -f -- "$1")
}

complete -F _velmora velmora
