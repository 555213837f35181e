#!/usr/bin/env bash
# The English user guide keeps level with the Czech one: the same chapters (the contents
# page is made from them in both), the same pictures in the same order, and in the built
# PDFs as many pictures each, none wider than the text; the English PDF's text has no
# Czech left in it (but the name of the Czech "Nápověda" command, which it mentions).
#   guide_editions_test.sh SOURCE_DIR BUILD_DOCS_DIR
set -u
source_dir=$1
docs=$2
czech_md=$source_dir/docs/napoveda/napoveda.md
english_md=$source_dir/docs/help/help.md
failed=0
fail() {
    echo "$*"
    failed=1
}
# The "## " headings outside code blocks, one a line.
chapters() { awk '/^```/ { code = !code } !code && /^## / { n++ } END { print n + 0 }' "$1"; }
pictures() { grep -o '([a-z0-9-]*\.png)' "$1" | tr -d '()'; }

[[ $(chapters "$czech_md") == "$(chapters "$english_md")" ]] ||
    fail "chapters: Czech $(chapters "$czech_md"), English $(chapters "$english_md")"
for md in "$czech_md" "$english_md"; do
    grep -qx '<!-- obsah -->' "$md" || fail "$md has no contents marker"
done
czech_pictures=$(pictures "$czech_md")
english_pictures=$(pictures "$english_md")
[[ -n $czech_pictures && $czech_pictures == "$english_pictures" ]] ||
    fail "pictures differ:" "$(diff <(echo "$czech_pictures") <(echo "$english_pictures"))"

czech_pdf=$docs/W_dx610_Napoveda.pdf
english_pdf=$docs/W_dx610_Help.pdf
for tool in pdftotext pdfimages; do
    command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }
done
for pdf in "$czech_pdf" "$english_pdf"; do
    [[ -f $pdf ]] || { fail "$pdf is not built"; exit 1; }
done
images() { pdfimages -list "$1" | tail -n +3 | wc -l; }
[[ $(images "$czech_pdf") == "$(images "$english_pdf")" ]] ||
    fail "pictures in the PDFs: Czech $(images "$czech_pdf"), English $(images "$english_pdf")"
# Every picture within the text's width: A4 less the page's margins (20 mm a side) and
# the text's own (2 cm a side) leaves 130 mm, 5.12 inches; a picture's printed width is
# its pixels over its resolution.
for pdf in "$czech_pdf" "$english_pdf"; do
    wide=$(pdfimages -list "$pdf" | tail -n +3 |
        awk '$13 > 0 && $4 / $13 > 5.13 { printf "page %s: %.2f in; ", $1, $4 / $13 }')
    [[ -z $wide ]] || fail "pictures wider than the text in $pdf: $wide"
done
czech_left=$(pdftotext -enc UTF-8 "$english_pdf" - | sed 's/Nápověda//g' |
    grep -n '[áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ]')
[[ -z $czech_left ]] || fail "Czech text in the English guide: $czech_left"
exit $failed
