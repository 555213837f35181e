#!/usr/bin/env bash
# dx61x(1) against the program: the page renders without a warning, mandb reads its
# NAME line, and every command, option and exit code of dx61x --help is in it. With a
# language (cs or en) the help is dx61x --lang LANGUAGE --help, for that language's page.
#   man_page_test.sh DX61X PAGE.gz [LANGUAGE]
set -u
program=$1
page=$2
language=${3:-}
failed=0
fail() {
    echo "$*"
    failed=1
}
rendered=$(mktemp)
trap 'rm -f "$rendered"' EXIT
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >"$rendered")
[[ -z $warnings ]] || fail "man --warnings: $warnings"
lexgrog "$page" >/dev/null 2>&1 || fail "lexgrog cannot read the page's NAME section"
help_args=(--help)
[[ -z $language ]] || help_args=(--lang "$language" --help)
help=$("$program" "${help_args[@]}") || fail "$program ${help_args[*]} failed"

# The English page is English throughout: no Czech letter is left in it.
if [[ $language == en ]]; then
    czech=$(grep -n '[áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ]' "$rendered")
    [[ -z $czech ]] || fail "Czech text in the English page: $czech"
fi

# The page's text from one heading to the next.
section() { awk -v h="$1" '/^[^ ]/ { inside = ($0 == h); next } inside' "$rendered"; }
for heading in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
    grep -qx "$heading" "$rendered" || fail "no section $heading"
done

# Every command of the help's command list is a subsection of COMMANDS.
commands=$(printf '%s\n' "$help" | awk '/^(Příkazy|Commands):/ { on = 1; next } /^[^ ]/ { on = 0 } on && /^  [a-z]/ { print $1 }' | sort -u)
[[ -n $commands ]] || fail "no commands found in --help"
subsections=$(section "COMMANDS" | awk '/^   [a-z]/ { print $1 }' | sort -u)
for c in $commands; do
    grep -qx "$c" <<<"$subsections" || fail "command $c of --help has no subsection in COMMANDS"
done

# Every long option of the help is in the page.
for option in $(printf '%s\n' "$help" | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    grep -qe "$option" "$rendered" || fail "option $option of --help is not in the page"
done

# The exit codes are those of the help.
help_codes=$(printf '%s\n' "$help" | awk '/^(Návratové kódy|Exit codes):/ { on = 1; next } /^[^ ]/ { on = 0 } on && /^  [0-9]/ { print $1 }' | tr '\n' ' ')
page_codes=$(section "EXIT STATUS" | awk '/^       [0-9]+(\+N)? / { print $1 }' | tr '\n' ' ')
[[ -n $help_codes && $help_codes == "$page_codes" ]] || fail "exit codes: --help '$help_codes', page '$page_codes'"
exit $failed
