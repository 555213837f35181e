#!/usr/bin/env bash
# The guides' dx61x chapter against dx61x --help in the guide's language: the exit-code
# table lists exactly the codes of the help's "Exit codes" (0 to 4 and 128+N), and the
# table of config set keys names exactly the keys the help lists (the configuration
# file's key names, each with its first register or line: input-negation.DIN0,
# input-negation.reg36 ...).
#   guide_cli_test.sh SOURCE_DIR DX61X
set -u
source_dir=$1
program=$2
failed=0
fail() {
    echo "$*"
    failed=1
}

# The codes of the help's exit-code list, one a line, sorted.
help_codes() {
    awk -v head="$1" '$0 == head { on = 1; next } on && /^[^ ]/ { on = 0 }
        on && match($0, /^  ([0-9]+|128\+N) /) { print $1 }' | sort -u
}
# The keys of the help's config set list (its paragraph): every "name.part" of it.
help_keys() {
    awk -v head="$1" 'index($0, head) == 1 { on = 1; next } on && /^$/ { on = 0 } on' |
        grep -oE '[a-z][a-z-]*\.([A-Z]+[0-9]+|reg[0-9]+|[a-z]+)' | grep -vE '\.(md|json)$' | sort -u
}
# The first column of the guide's table whose header row is given, one a line.
guide_column() {
    awk -v head="$2" '$0 == head { on = 1; getline; next } on && !/^\|/ { on = 0 }
        on { split($0, cell, "|"); gsub(/^ +| +$/, "", cell[2]); print cell[2] }' "$1"
}
guide_keys() {
    guide_column "$1" "$2" | grep -oE '[a-z][a-z-]*\.([A-Z]+[0-9]+|reg[0-9]+|[a-z]+)' |
        sort -u
}

check() {
    local language=$1 guide=$2 help=$3 codes_head=$4 keys_head=$5 code_table=$6 key_table=$7
    [[ -n $help ]] || { fail "$language: dx61x --help gave nothing"; return; }
    local want got
    want=$(help_codes "$codes_head" <<<"$help")
    got=$(guide_column "$guide" "$code_table" | sort -u)
    [[ $want == *128+N* ]] || fail "$language: no exit codes found in dx61x --help"
    [[ $want == "$got" ]] ||
        fail "$language exit codes: dx61x --help / $guide:" "$(diff <(echo "$want") <(echo "$got"))"
    want=$(help_keys "$keys_head" <<<"$help")
    # The guide's table writes ranges out ("input-negation.DIN0 to input-negation.DIN3",
    # "input-negation.reg36, reg39, reg42"): every key the help names, and no other stem.
    got=$(guide_keys "$guide" "$key_table")
    [[ $want == *communication.address* ]] || fail "$language: no keys found in dx61x --help"
    local key
    for key in $want; do
        grep -qxF "$key" <<<"$got" || fail "$language: key $key of dx61x --help is not in $guide"
    done
    for key in $got; do
        grep -q "^${key%%[0-9]*}" <<<"$want" || fail "$language: key $key of $guide is not in dx61x --help"
    done
}

check English "$source_dir/docs/help/help.md" "$(LC_ALL=C "$program" --lang en --help)" \
    "Exit codes:" "The keys of the config set command" \
    "| exit code | meaning |" "| key | value |"
check Czech "$source_dir/docs/napoveda/napoveda.md" "$(LC_ALL=C "$program" --help)" \
    "Návratové kódy:" "Klíče příkazu config set" \
    "| návratový kód | význam |" "| klíč | hodnota |"
exit $failed
