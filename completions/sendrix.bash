# bash completion for sendrix: the local path, the URL's scheme, then the switches and their
# values (/display:LEVEL, /key:PATH, /knownhosts:PATH, /exclude-from:PATH, and the
# --name=value forms).

# Switches without a value, and those that take one (their separator included).
_sendrix_flags="passive validate post proxy delete noappend move subdir stop archive tls atomic
verify json dryrun netrc help version update keeptime"
_sendrix_valued="timeout credentials display key knownhosts retry parallel exclude exclude-from
limit endpoint region partsize"
_sendrix_long_words="--known-hosts= --dry-run --keep-time"
_sendrix_levels="silent progress normal log"
_sendrix_schemes="http:// https:// ftp:// ftps:// sftp:// s3://"

# Offers the words of $2 that start with $1. bash replaces only what follows
# its last ':' or '=' (COMP_WORDBREAKS), so that part alone is offered.
_sendrix_offer() {
    local cur=$1 word
    local kept=${cur%"${cur##*[:=]}"}
    while IFS= read -r word; do
        [ -n "$word" ] && COMPREPLY+=("${word#"$kept"}")
    done < <(compgen -W "$2" -- "$cur")
}

# Offers the local paths that start with $2, after the switch text $1 ("/key:").
_sendrix_offer_paths() {
    local head=$1 value=$2 path
    local kept=${head%"${head##*[:=]}"}
    while IFS= read -r path; do
        [ -d "$path" ] && path+=/
        COMPREPLY+=("${head#"$kept"}$path")
    done < <(compgen -f -- "$value")
    compopt -o nospace -o filenames 2>/dev/null
}

_sendrix() {
    COMPREPLY=()
    # The word under the cursor as the user typed it, ':' and '=' included.
    local line=${COMP_LINE:0:COMP_POINT}
    local cur=${line##*[[:blank:]]}
    local -a before
    read -ra before <<<"${line%"$cur"}"
    local position=${#before[@]}  # 1: the local path, 2: the URL, then login, password, switches

    if [ "$position" -eq 1 ]; then
        COMPREPLY=($(compgen -f -- "$cur"))
        compopt -o filenames 2>/dev/null
        return
    fi
    if [ "$position" -eq 2 ]; then
        _sendrix_offer "$cur" "$_sendrix_schemes"
        compopt -o nospace 2>/dev/null
        return
    fi

    # A switch with its value: the switch and its separator, then the value.
    local head=${cur%%[:=]*}
    head+=${cur:${#head}:1}
    local words word
    case $cur in
        [/-]display:* | --display=*)
            for word in $_sendrix_levels; do words+="$head$word "; done
            _sendrix_offer "$cur" "$words"
            ;;
        [/-]key:* | [/-]knownhosts:* | [/-]exclude-from:* | --key=* | --knownhosts=* | \
            --known-hosts=* | --exclude-from=*)
            _sendrix_offer_paths "$head" "${cur#"$head"}"
            ;;
        --*)
            for word in $_sendrix_flags; do words+="--$word "; done
            for word in $_sendrix_valued; do words+="--$word= "; done
            _sendrix_offer "$cur" "$words $_sendrix_long_words"
            [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
            ;;
        [/-]*)
            for word in $_sendrix_flags; do words+="${cur:0:1}$word "; done
            for word in $_sendrix_valued; do words+="${cur:0:1}$word: "; done
            _sendrix_offer "$cur" "$words"
            [[ ${COMPREPLY[0]} == *: ]] && compopt -o nospace 2>/dev/null
            ;;
    esac
}

complete -F _sendrix sendrix
