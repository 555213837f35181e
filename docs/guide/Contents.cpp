#include "Contents.h"

namespace dxguide {

QStringList ChapterTitles(const QString& markdown) {
    QStringList titles;
    bool inCode = false;
    for (const QString& line : markdown.split('\n')) {
        if (line.startsWith("```")) inCode = !inCode;
        if (!inCode && line.startsWith("## ")) titles << line.mid(3).trimmed();
    }
    return titles;
}

QString WithContents(const QString& markdown) {
    QStringList lines = markdown.split('\n');
    const QStringList titles = ChapterTitles(markdown);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() != kContentsMarker) continue;
        QStringList list;
        for (qsizetype n = 0; n < titles.size(); ++n)
            list << QString("%1. %2").arg(n + 1).arg(titles[n]);
        lines[i] = list.join('\n');
    }
    return lines.join('\n');
}

} // namespace dxguide
