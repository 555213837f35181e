#!/usr/bin/env bash
# Where the settings file lives is said in the same sentence everywhere: the English one
# of state/SettingsLocationText.h in w_dx610 --help, its manual page, the README,
# docs/dx61x.md, the English dx61x(1) (the default page) and the English user guide; the
# Czech one in the Czech dx61x(1) and the user guide.
#   settings_text_test.sh SOURCE_DIR W_DX610 MAN_FOLDER
set -u
source_dir=$1
program=$2
man_folder=$3
failed=0
# The sentence of a constant: its string literals joined.
sentence() {
    awk -v name="$1" '
        $0 ~ name" =" { on = 1; next }
        on { while (match($0, /"([^"\\]|\\.)*"/)) { text = text substr($0, RSTART + 1, RLENGTH - 2); $0 = substr($0, RSTART + RLENGTH) } }
        on && /;[[:space:]]*$/ { print text; exit }' "$source_dir/state/SettingsLocationText.h"
}
# Text as a reader sees it: Markdown's code marks gone, blanks made single.
flat() { tr '\n' ' ' | sed 's/`//g; s/\\-/-/g' | tr -s ' \t' '  '; }
man_text() { LC_ALL=C.UTF-8 MANWIDTH=2000 man -E UTF-8 -l "$1" 2>/dev/null | flat; }
check() {
    local what=$1 text=$2 expected=$3
    [[ $text == *"$expected"* ]] || { echo "$what does not say: $expected"; failed=1; }
}
english=$(sentence kSettingsLocationEnglish)
czech=$(sentence kSettingsLocationCzech)
[[ -n $english && -n $czech ]] || { echo "no sentences in SettingsLocationText.h"; exit 1; }
check "w_dx610 --help" "$("$program" --help | flat)" "$english"
check "w_dx610(1)" "$(man_text "$man_folder/w_dx610.1.gz")" "$english"
check "README.md" "$(flat <"$source_dir/README.md")" "$english"
check "docs/dx61x.md" "$(flat <"$source_dir/docs/dx61x.md")" "$english"
check "dx61x(1) in Czech" "$(man_text "$man_folder/cs/dx61x.1.gz")" "$czech"
check "the user guide" "$(flat <"$source_dir/docs/napoveda/napoveda.md")" "$czech"
check "dx61x(1), the English default" "$(man_text "$man_folder/dx61x.1.gz")" "$english"
check "the English user guide" "$(flat <"$source_dir/docs/help/help.md")" "$english"
# Nothing says the older rule any more.
for f in README.md docs/dx61x.md docs/napoveda/napoveda.md docs/help/help.md cli/dx61x.1.in \
    cli/dx61x.en.1.in app/CommandLine.cpp; do
    if grep -q "when its folder can be$\|lze-li do jeho složky" "$source_dir/$f"; then
        echo "$f still has the older wording"
        failed=1
    fi
done
exit $failed
