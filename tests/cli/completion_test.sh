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
check "identify config inputs outputs counters counter status restart raw" dx61x ""
check "config counters counter" dx61x --lan 127.0.0.1 co
check "show set" dx61x config ""
check "parity=" dx61x config set pa
check "parity=none" dx61x config set parity=n
check "start stop clear preset" dx61x --com 3 counter 2 ""
check "even odd none" dx61x --parity ""
check "--watch" dx61x inputs --w
check "clear" dx61x status ""
exit $failed
