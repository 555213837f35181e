/*
 * Builds the guide's contents from its "## " headings: ChapterTitles collects them outside fenced
 * code, WithContents turns the marker line into a numbered Markdown list of them, and once the
 * Markdown is parsed AddContentsPages finds that list and appends right-aligned page numbers. The
 * titles passed in must be those ChapterTitles found, since the list is recognised by them.
 */
#include "Contents.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace dxguide {

QStringList ChapterTitles(const QString& markdown) {
    QStringList titles;
    bool inCode = false;
    for (const QString& line : markdown.split('\n')) {
        // A fence line toggles inCode, so "## " lines inside code blocks are not titles.
        if (line.startsWith("```")) inCode = !inCode;
        if (!inCode && line.startsWith("## ")) titles << line.mid(3).trimmed();
    }
    return titles;
}

QString WithContents(const QString& markdown) {
    QStringList lines = markdown.split('\n');
    const QStringList titles = ChapterTitles(markdown);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Every marker line is replaced; with no titles it becomes an empty line.
        if (lines[i].trimmed() != kContentsMarker) continue;
        QStringList list;
        for (qsizetype n = 0; n < titles.size(); ++n)
            list << QString("%1. %2").arg(n + 1).arg(titles[n]);
        lines[i] = list.join('\n');
    }
    return lines.join('\n');
}

void AddContentsPages(QTextDocument& doc, const QStringList& titles, const std::vector<int>& pages,
                      double textWidth) {
    if (titles.isEmpty()) return;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextList* list = block.textList();
        // The parsed "1. " numbering leaves only the title as the block's text.
        if (!list || list->count() != titles.size() || block.text() != titles.first()) continue;
        for (int n = 0; n < list->count(); ++n) {
            const QTextBlock item = list->item(n);
            QTextCursor cursor(item);
            cursor.movePosition(QTextCursor::EndOfBlock);
            // A missing or non-positive page counts as unknown.
            const bool known = size_t(n) < pages.size() && pages[size_t(n)] > 0;
            // Figure spaces keep the room of two digits on the first print.
            cursor.insertText(
                "\t" + (known ? QString::number(pages[size_t(n)]) : QString(2, QChar(0x2007))));
            QTextBlockFormat format = item.blockFormat();
            // The list's own indent is left of the text the tab is measured from.
            const double indent = list->format().indent() * doc.indentWidth();
            format.setTabPositions(
                {QTextOption::Tab(textWidth - indent - 2, QTextOption::RightTab)});
            cursor.setBlockFormat(format);
        }
        // Only the first matching list gets numbers.
        return;
    }
}

} // namespace dxguide
