#!/usr/bin/env python3
"""Checks that a built user guide holds its whole source.

    guide_complete.py GUIDE.md GUIDE.pdf [--discard]

Every paragraph, list item, table row (each cell) and code line of the Markdown source
must be found in the text pdftotext reads from the PDF: its words in their order (the
PDF breaks lines where the page does), ligatures taken apart, the page numbers printed at
the foot of each page left out. A piece the renderer lost
(text it took for markup, a row that fell off a table) is named with its source line.
With --discard a PDF that fails is renamed to *.incomplete.pdf, so that the build that
made it runs again. Exit status: 0 whole, 1 something missing, 77 pdftotext missing.
"""
import os
import re
import shutil
import subprocess
import sys
import unicodedata


def plain(markdown):
    """The text a reader sees of one Markdown line or cell."""
    text = re.sub(r"!\[[^\]]*\]\([^)]*\)", "", markdown)  # pictures: checked elsewhere
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)  # links: their text
    text = re.sub(r"<https?://([^>]*)>", r"\1", text)
    text = text.replace("**", "").replace("`", "")
    text = re.sub(r"(?<!\w)[*_](\S(?:.*?\S)?)[*_](?!\w)", r"\1", text)
    text = re.sub(r"\\(.)", r"\1", text)  # escaped characters
    return text


def pieces(source):
    """(line number, kind, text) for every piece of the source a reader must find."""
    found = []
    paragraph = []
    in_code = False

    def flush():
        if paragraph:
            found.append((paragraph[0][0], "paragraph", " ".join(t for _, t in paragraph)))
            paragraph.clear()

    for number, line in enumerate(source.splitlines(), start=1):
        stripped = line.strip()
        if stripped.startswith("```"):
            flush()
            in_code = not in_code
            continue
        if in_code:
            if stripped:
                found.append((number, "code line", stripped))
            continue
        if line.startswith("    ") and not paragraph:
            found.append((number, "code line", stripped))  # an indented code block
            continue
        if not stripped or stripped.startswith("<!--"):
            flush()
            continue
        if stripped.startswith("#"):
            flush()
            found.append((number, "heading", stripped.lstrip("#").strip()))
            continue
        if stripped.startswith("|"):
            flush()
            if re.fullmatch(r"\|[\s:|-]*\|", stripped):
                continue  # the line under a table's head
            cells = [c.strip() for c in re.split(r"(?<!\\)\|", stripped.strip("|"))]
            for cell in cells:
                if cell:
                    found.append((number, "table cell", cell))
            continue
        item = re.match(r"([-*+]|\d+[.)])\s+(.*)", stripped)
        if item:
            flush()
            found.append((number, "list item", item.group(2)))
            continue
        paragraph.append((number, stripped))
    flush()
    return found


def pdf_words(pdf):
    """The PDF's text as words, in pdftotext's reading order, without page numbers."""
    out = subprocess.run(["pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"], check=True,
                         capture_output=True).stdout.decode("utf-8")
    kept = []
    for index, page in enumerate(out.split("\f"), start=1):
        lines = page.rstrip("\n").split("\n")
        # the page number at the foot of the page
        while lines and not lines[-1].strip():
            lines.pop()
        if lines and lines[-1].strip() == str(index):
            lines.pop()
        kept.extend(lines)
    return words("\n".join(kept))


def words(text):
    """Words to compare: ligatures taken apart; without hyphens, which pdftotext drops
    where a line ends in one ("60-w_dx610-" + "serial.rules" reads "60-w_dx610serial.rules")."""
    found = []
    for w in unicodedata.normalize("NFKC", text).split():
        w = w.replace("-", "").replace("\u00ad", "")
        if w:
            found.append(w)
    return found


class Text:
    """The PDF's words, searched for a piece's words in their order. A table's cells
    that wrap come out of pdftotext interleaved line by line (a line of one cell, then a
    line of the next), a paragraph broken by a page has the page's foot in it, and a word
    too long for its line (a path) is broken inside: the piece's words must follow each
    other, other words allowed between them, within a stretch a few times the piece's
    length; a piece's word may come in parts."""

    def __init__(self, pdf_words):
        self.words = pdf_words

    def _match_from(self, start, wanted, reach):
        end = min(len(self.words), start + reach)
        seen = set()

        # From PDF word i on, the rest of the piece: its word k, of which `done`
        # characters are matched already. A PDF word is the rest of the piece's word, or
        # its next part, or something between (skipped).
        def match(i, k, done):
            stack = [(i, k, done)]
            while stack:
                i, k, done = stack.pop()
                if k == len(wanted):
                    return True
                if i >= end or (i, k, done) in seen:
                    continue
                seen.add((i, k, done))
                w = self.words[i]
                rest = wanted[k][done:]
                stack.append((i + 1, k, done))  # something between
                if w.startswith(rest):
                    # the word, or its last part; pdftotext glues a word that ends a line
                    # in "-" to the next word it reads, which may be another cell's
                    stack.append((i + 1, k + 1, 0))
                elif rest.startswith(w):
                    stack.append((i + 1, k, done + len(w)))
            return False

        return match(start, 0, 0)

    def holds(self, piece):
        wanted = words(piece)
        if not wanted:
            return True
        reach = 4 * len(wanted) + 60
        first = wanted[0]
        for start, w in enumerate(self.words):
            if (first.startswith(w) or w.startswith(first)) and self._match_from(start, wanted, reach):
                return True
        return False


def main(argv):
    args = [a for a in argv[1:] if a != "--discard"]
    discard = "--discard" in argv[1:]
    if len(args) != 2:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    source_file, pdf = args
    if not shutil.which("pdftotext"):
        print("pdftotext is not installed", file=sys.stderr)
        return 77
    with open(source_file, encoding="utf-8") as f:
        source = f.read()
    text = Text(pdf_words(pdf))
    missing = []
    for number, kind, piece in pieces(source):
        if not text.holds(plain(piece)):
            missing.append(f"{source_file}:{number}: {kind} not in {os.path.basename(pdf)}: {piece}")
    for line in missing:
        print(line, file=sys.stderr)
    if missing:
        if discard:
            os.replace(pdf, re.sub(r"\.pdf$", "", pdf) + ".incomplete.pdf")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
