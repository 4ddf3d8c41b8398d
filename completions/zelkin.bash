# bash completion for zelkin                               -*- shell-script -*-
#
# Options are completed only where zelkin takes them: before the first
# positional argument and before "--". The first positional argument is the
# XPath query (nothing to complete); the second is the input, a file name,
# and with -H/--with-filename so is every one after it.

_zelkin()
{
    local cur prev words cword split
    _init_completion -s || return

    # Where the word being completed stands: after how many positional
    # arguments, and whether it is the argument of the option before it.
    local i word positional=0 options_done='' wants='' with_filename=''
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ -n $wants ]]; then
            wants=''
        elif [[ -n $options_done || $word != -* ]]; then
            options_done=yes
            ((positional++))
        elif [[ $word == -- ]]; then
            options_done=yes
        elif [[ $word == --* ]]; then
            # An option that takes an argument and has no "=" takes the
            # next word; any unique prefix of its name counts.
            [[ $word != *=* ]] && _zelkin_takes_argument "$word" && wants=yes
            [[ $word == --w* && --with-filename == "${word%%=*}"* ]] && with_filename=yes
        else
            # A group of short options: the first of d, i, m, q, N, p takes
            # the rest of the word, or the next word when it ends the word.
            local group=${word#-}
            while [[ -n $group ]]; do
                case ${group:0:1} in
                    [dimqNp])
                        [[ ${#group} -eq 1 ]] && wants=yes
                        break
                        ;;
                    H) with_filename=yes ;;
                esac
                group=${group:1}
            done
        fi
    done

    if [[ -n $wants || $split == true ]]; then
        # The option's argument: prev is the option (with -s, also for
        # --name=value).
        case $prev in
            -i | --i | --in | --inp | --inpu | --input)
                _filedir
                ;;
            -*[i])
                [[ $prev != --* ]] && _filedir
                ;;
            -p | --p | --pa | --par | --pars | --parse)
                COMPREPLY=($(compgen -W 'xml html auto' -- "$cur"))
                ;;
            -*[p])
                [[ $prev != --* ]] && COMPREPLY=($(compgen -W 'xml html auto' -- "$cur"))
                ;;
        esac
        return
    fi

    if [[ -z $options_done && $cur == -* ]]; then
        local long='--get-text --full-query --count --list --stdin --input=
            --query= --asciify --raw --trim --delim= --null --verbose --help
            --version --examples --with-filename --match= --var= --xmlns=
            --parse= --by-record --keep-space
            --json --unmatched-status'
        if [[ $cur == --* ]]; then
            COMPREPLY=($(compgen -W "$long" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "-g -f -c -l -@ -i -q -a -r -t -d -z -H -m
                -N -p -b -k -h -v -E -j -u $long" -- "$cur"))
        fi
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    # The second positional argument is the input; with -H, every one after
    # the query is.
    if ((positional == 1)) || { [[ -n $with_filename ]] && ((positional > 1)); }; then
        _filedir
    fi
} &&
    complete -F _zelkin zelkin

# Whether a long option (given in full or as a unique prefix, without
# "=value") takes an argument.
_zelkin_takes_argument()
{
    case $1 in
        --d | --de | --del | --deli | --delim) return 0 ;;
        --i | --in | --inp | --inpu | --input) return 0 ;;
        --q | --qu | --que | --quer | --query) return 0 ;;
        --m | --ma | --mat | --matc | --match) return 0 ;;
        --va | --var) return 0 ;;
        --x | --xm | --xml | --xmln | --xmlns) return 0 ;;
        --p | --pa | --par | --pars | --parse) return 0 ;;
    esac
    return 1
}

# ex: filetype=sh
