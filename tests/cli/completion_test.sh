#!/usr/bin/env bash
# dx61x's bash completion: what it offers after each command line of the table.
set -u
source /usr/share/bash-completion/bash_completion
source "$1"
compopt() { :; } # only meaningful inside a real completion
failed=0
check() {
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _dx61x
    if [[ "${COMPREPLY[*]}" != "$expected" ]]; then
        echo "dx61x ${*:2}: got '${COMPREPLY[*]}', expected '$expected'"
        failed=1
    fi
}
check "identify config inputs outputs counters counter status restart raw scan serve record overview" dx61x ""
check "config counters counter" dx61x --lan 127.0.0.1 co
check "show set save diff load backup" dx61x config ""
check "--addresses --note" dx61x config backup zaloha --
check "--addresses --watch" dx61x --lan 127.0.0.1 overview --
check "--with-communication --dry-run" dx61x config load a.dxcfg --
check "--note" dx61x config save --n
check "--from --to --speeds --parities --wait --first-speed --no-confirm --retries" dx61x --com 3 --modbus scan --
check "all even odd none" dx61x scan --parities ""
check "--listen --modules --read-only --allow-config --max-clients --idle-timeout" dx61x --lan 127.0.0.1 serve --
check "--interval --duration --output --rotate-mb --keep" dx61x --lan 127.0.0.1 record --interval 100 --
check "19200" dx61x scan --from 1 --speeds 19
check "parity=" dx61x config set pa
# With "=" a word break (bash's default) the key is on the line already: values alone.
check "none" dx61x config set parity=n
check "modbus" dx61x config set protocol=m
check "start stop clear preset" dx61x --com 3 counter 2 ""
check "even odd none" dx61x --parity ""
check "--watch" dx61x inputs --w
check "clear" dx61x status ""
# Configuration files are offered by their suffix.
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
touch "$files/line1.dxcfg" "$files/notes.txt"
cd "$files"
check "line1.dxcfg" dx61x config diff ""
check "line1.dxcfg" dx61x --com 3 config load l
exit $failed
