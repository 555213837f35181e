/*
 * Gives Qt's PDF of the user guide a fixed creation date and a closed outline of its level-2 and
 * level-3 headings. MarkOutlineHeadings must run on the document before it is printed: it links
 * each heading to the marker plus its index. The PDF is then read through its last cross-reference
 * table. FindHeadings walks the page objects, finds the link annotations that carry the marker,
 * and takes from them each heading's page and the top of its rectangle. FinishPdf appends the
 * outline objects, the annotation lists without those links and a new catalog as one incremental
 * update, whose trailer points back to the old table.
 */
#include "PdfFinish.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <map>
#include <stdexcept>

namespace dxguide {
namespace {

// Must stay the same in MarkOutlineHeadings and in FindHeadings's URI pattern, because the index
// after it joins a heading to its annotation.
const QByteArray kMarker = "dxguide-outline:";

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("PDF outline: " + what);
}

// The PDF as its cross-reference table describes it: where each object starts.
class PdfFile {
  public:
    explicit PdfFile(const QByteArray& data) : data_(data) {
        const qsizetype at = data_.lastIndexOf("startxref");
        if (at < 0) Fail("no startxref");
        // "startxref" is 9 bytes long, so the number is on the line after it:
        // "startxref\n12345\n%%EOF" gives 12345.
        startXref_ = Number(data_.mid(at + 9, 24).trimmed().split('\n').first());
        const QByteArray table = data_.mid(startXref_);
        static const QRegularExpression head(R"(^xref\s+(\d+)\s+(\d+)\s*\n)");
        const auto m = head.match(QString::fromLatin1(table.left(40)));
        // Only one subsection starting at object 0 is read, and its N entries follow the header
        // line directly.
        if (!m.hasMatch() || m.captured(1) != "0") Fail("unexpected cross-reference table");
        size_ = m.captured(2).toInt();
        const qsizetype entries = m.capturedLength(0);
        for (int i = 0; i < size_; ++i) {
            // Each entry is 20 bytes: a 10-digit offset, a space, a 5-digit generation, a space,
            // the type at byte 17 and a two-byte end of line. For example, "0000000015 00000 n \n"
            // puts the object at byte 15, and free ('f') entries get no offset.
            const QByteArray entry = table.mid(entries + 20 * i, 20);
            if (entry.size() < 18) Fail("short cross-reference table");
            if (entry[17] == 'n') offsets_[i] = Number(entry.left(10));
        }
        // Searched from the table onward, so this is the trailer of that same section.
        const qsizetype trailer = data_.indexOf("trailer", startXref_);
        if (trailer < 0) Fail("no trailer");
        trailer_ = data_.mid(trailer);
    }

    int Size() const { return size_; }
    qint64 StartXref() const { return startXref_; }
    // The reference a trailer key names ("/Root" -> 2).
    int TrailerRef(const char* key) const { return RefAfter(trailer_, key); }

    // The text between "N 0 obj" and "endobj".
    QByteArray Object(int number) const {
        const auto it = offsets_.find(number);
        if (it == offsets_.end()) Fail("object " + std::to_string(number) + " missing");
        // When "obj" is not found, indexOf gives -1, so begin becomes 2; the check below catches
        // that.
        const qsizetype begin = data_.indexOf("obj", it->second) + 3;
        const qsizetype end = data_.indexOf("endobj", begin);
        if (begin < 3 || end < 0) Fail("object " + std::to_string(number) + " unreadable");
        return data_.mid(begin, end - begin).trimmed();
    }

    static int RefAfter(const QByteArray& text, const char* key) {
        // Only generation-0 references match. "/Root 2 0 R" gives 2, and a key that is followed by
        // anything else, such as an inline array, gives -1.
        const QRegularExpression ref(QRegularExpression::escape(key) + R"(\s+(\d+)\s+0\s+R)");
        const auto m = ref.match(QString::fromLatin1(text));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    static std::vector<int> Refs(const QByteArray& text) {
        std::vector<int> refs;
        // Every "N 0 R" in the text, in order of appearance; callers use it for /Kids and /Annots
        // arrays.
        static const QRegularExpression ref(R"((\d+)\s+0\s+R)");
        for (const auto& m : ref.globalMatch(QString::fromLatin1(text)))
            refs.push_back(m.captured(1).toInt());
        return refs;
    }

  private:
    static qint64 Number(const QByteArray& text) {
        bool ok = false;
        const qint64 v = text.trimmed().toLongLong(&ok);
        if (!ok) Fail("bad number " + text.toStdString());
        return v;
    }

    const QByteArray data_;
    qint64 startXref_ = 0;
    int size_ = 0;
    // Only in-use entries; Object fails for any number not in this map.
    std::map<int, qint64> offsets_;
    QByteArray trailer_;
};

// A text string as PDF readers show it in the outline: UTF-16BE with its byte order mark.
QByteArray TextString(const QString& text) {
    // One four-digit hex group per UTF-16 code unit, so "Ab" becomes <FEFF00410062>, and a
    // character outside the BMP becomes its two surrogates.
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + ">";
}

QByteArray Real(double v) {
    // Two decimals, in fixed notation: 700.5 becomes "700.50".
    return QByteArray::number(v, 'f', 2);
}

struct Place {
    int page = -1;      // object number of the page
    int pageNumber = 0; // 1 for the first page
    // The fourth /Rect value: the upper y of the link, in PDF units from the page's bottom.
    double top = 0;
};

// Where each marked heading is, and the annotation lists without the markers.
struct Found {
    std::vector<Place> places;
    std::map<int, QByteArray> rewritten; // annotation list object -> its new text
};

// Each page's annotation list is rebuilt without the marker links, while the other annotations
// keep their order. A page whose /Annots is not an indirect reference is passed over. If a heading
// has several marker links, for example when it wraps, the first one found decides its place.
// Indices at or above count are dropped from the list but not recorded.
Found FindHeadings(const PdfFile& file, const std::vector<int>& pages, size_t count) {
    Found found;
    found.places.resize(count);
    static const QRegularExpression uri(R"(/URI\s*\()" + QString::fromLatin1(kMarker) +
                                        R"((\d+)\))");
    static const QRegularExpression rect(
        R"(/Rect\s*\[\s*([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s*\])");
    for (size_t index = 0; index < pages.size(); ++index) {
        const int page = pages[index];
        const int list = PdfFile::RefAfter(file.Object(page), "/Annots");
        if (list < 0) continue;
        QByteArray kept = "[";
        bool changed = false;
        for (const int annotation : PdfFile::Refs(file.Object(list))) {
            const QString text = QString::fromLatin1(file.Object(annotation));
            const auto marker = uri.match(text);
            if (!marker.hasMatch()) {
                kept += " " + QByteArray::number(annotation) + " 0 R";
                continue;
            }
            changed = true;
            const auto n = static_cast<size_t>(marker.captured(1).toInt());
            const auto r = rect.match(text);
            // A slot left at page -1 means "not found"; its pageNumber stays 0.
            if (n < count && found.places[n].page < 0 && r.hasMatch())
                found.places[n] = {page, static_cast<int>(index) + 1, r.captured(4).toDouble()};
        }
        // A list is rewritten only when a marker link was removed; it may end up as "[ ]".
        if (changed) found.rewritten[list] = kept + " ]";
    }
    return found;
}

std::vector<int> PageObjects(const PdfFile& file) {
    const QByteArray catalog = file.Object(file.TrailerRef("/Root"));
    // Every reference in the /Pages object is taken as a page, in order, so the page tree is read
    // as flat.
    return PdfFile::Refs(file.Object(PdfFile::RefAfter(catalog, "/Pages")));
}

} // namespace

// The href index is the number of headings marked so far, so entry i of the result carries
// "dxguide-outline:i": the third outline heading gets "dxguide-outline:2". The anchor format is
// merged over the whole block, and the heading's other formatting is kept.
std::vector<OutlineHeading> MarkOutlineHeadings(QTextDocument& doc) {
    std::vector<OutlineHeading> headings;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level != 2 && level != 3) continue;
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(QString::fromLatin1(kMarker) + QString::number(headings.size()));
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(link);
        headings.push_back({block.text(), level});
    }
    return headings;
}

std::optional<qint64> SourceDateEpoch() {
    bool ok = false;
    const qint64 v = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&ok);
    // Unset, non-numeric and negative values all count as no epoch.
    if (!ok || v < 0) return std::nullopt;
    return v;
}

// Entries for headings that were not found stay 0 (the default page number).
std::vector<int> HeadingPages(const QByteArray& pdf, size_t count) {
    const PdfFile file(pdf);
    const Found found = FindHeadings(file, PageObjects(file), count);
    std::vector<int> numbers;
    for (const Place& place : found.places)
        numbers.push_back(place.pageNumber);
    return numbers;
}

QByteArray FinishPdf(const QByteArray& original, const std::vector<OutlineHeading>& headings,
                     std::optional<qint64> creationEpoch) {
    QByteArray pdf = original;

    // The date, in place and at the same length, so no offset moves.
    if (creationEpoch) {
        // The new date must fill the parentheses exactly. "D:" plus 14 digits plus "Z" is 17
        // bytes, and epoch 0 gives "D:19700101000000Z". A date of another length fails rather than
        // move every later offset.
        const QByteArray key = "/CreationDate (";
        const qsizetype at = pdf.indexOf(key);
        const qsizetype end = at < 0 ? -1 : pdf.indexOf(')', at);
        const QByteArray date = "D:" +
                                QDateTime::fromSecsSinceEpoch(*creationEpoch, Qt::UTC)
                                    .toString("yyyyMMddHHmmss")
                                    .toLatin1() +
                                "Z";
        if (end < 0 || end - at - key.size() != date.size())
            Fail("the creation date is not where it is expected");
        pdf.replace(at + key.size(), date.size(), date);
    }
    if (headings.empty()) return pdf;

    // Parsed after the date change, which keeps every length, so the old offsets still hold.
    const PdfFile file(pdf);
    const int root = file.TrailerRef("/Root");
    const int info = file.TrailerRef("/Info");
    const QByteArray catalog = file.Object(root);
    const std::vector<int> pages = PageObjects(file);

    const Found found = FindHeadings(file, pages, headings.size());
    const std::vector<Place>& places = found.places;
    for (size_t i = 0; i < headings.size(); ++i)
        if (places[i].page < 0)
            Fail("heading not found in the PDF: " + headings[i].title.toStdString());

    // The outline: chapters at the top, their sections below them (closed).
    int next = file.Size();
    // New numbers continue from the old /Size. With Size 40 and three headings, the root is 40,
    // the headings are 41 to 43, and next ends at 44, which becomes the new /Size.
    const int outlineRoot = next++;
    std::vector<int> number(headings.size());
    for (int& n : number)
        n = next++;
    std::vector<int> parent(headings.size(), outlineRoot);
    std::vector<std::vector<size_t>> children(headings.size() + 1); // last: the root
    constexpr size_t kNone = static_cast<size_t>(-1);
    size_t chapter = kNone;
    // A level-3 heading before any chapter goes to the top level. The first heading therefore
    // always lands in the root's list, so that list is never empty here.
    for (size_t i = 0; i < headings.size(); ++i) {
        if (headings[i].level == 2) chapter = i;
        if (headings[i].level == 2 || chapter == kNone) {
            children.back().push_back(i);
        } else {
            parent[i] = number[chapter];
            children[chapter].push_back(i);
        }
    }
    std::map<int, QByteArray> objects = found.rewritten;
    // Writes one outline item per heading in the list, with /Prev and /Next to its neighbours. An
    // item with children gets /First and /Last and a negative /Count, which shows it closed. Its
    // destination is 12 units above the link's top.
    const auto linkSiblings = [&](const std::vector<size_t>& list) {
        for (size_t k = 0; k < list.size(); ++k) {
            const size_t i = list[k];
            QByteArray o = "<<\n/Title " + TextString(headings[i].title) + "\n/Parent " +
                           QByteArray::number(parent[i]) + " 0 R\n";
            if (k > 0) o += "/Prev " + QByteArray::number(number[list[k - 1]]) + " 0 R\n";
            if (k + 1 < list.size())
                o += "/Next " + QByteArray::number(number[list[k + 1]]) + " 0 R\n";
            if (!children[i].empty())
                o += "/First " + QByteArray::number(number[children[i].front()]) + " 0 R\n/Last " +
                     QByteArray::number(number[children[i].back()]) + " 0 R\n/Count -" +
                     QByteArray::number(children[i].size()) + "\n";
            // A little above the heading's line, so that its top is not cut off.
            o += "/Dest [" + QByteArray::number(places[i].page) + " 0 R /XYZ null " +
                 Real(places[i].top + 12) + " null]\n>>";
            objects[number[i]] = o;
        }
    };
    // Each heading is in exactly one list, the root's or its chapter's, so each gets exactly one
    // object.
    linkSiblings(children.back());
    for (size_t i = 0; i < headings.size(); ++i)
        linkSiblings(children[i]);
    // A positive /Count: the number of top-level items shown open.
    objects[outlineRoot] = "<<\n/Type /Outlines\n/First " +
                           QByteArray::number(number[children.back().front()]) + " 0 R\n/Last " +
                           QByteArray::number(number[children.back().back()]) + " 0 R\n/Count " +
                           QByteArray::number(children.back().size()) + "\n>>";
    QByteArray newCatalog = catalog;
    // The last ">>" closes the catalog dictionary; the new keys go just before it.
    const qsizetype close = newCatalog.lastIndexOf(">>");
    if (close < 0) Fail("unreadable catalog");
    newCatalog.insert(close, "/Outlines " + QByteArray::number(outlineRoot) +
                                 " 0 R\n/PageMode /UseOutlines\n");
    objects[root] = newCatalog;

    // The incremental update: the new objects, their cross-reference section and a
    // trailer that points back to the first one.
    if (!pdf.endsWith('\n')) pdf += '\n';
    // The objects are written in ascending number from the map. The root and the annotation lists
    // reuse their old numbers, so this update's entries override the old ones.
    std::map<int, qint64> offsets;
    for (const auto& [n, text] : objects) {
        offsets[n] = pdf.size();
        pdf += QByteArray::number(n) + " 0 obj\n" + text + "\nendobj\n";
    }
    const qint64 xref = pdf.size();
    pdf += "xref\n";
    for (const auto& [n, offset] : offsets)
        pdf += QByteArray::number(n) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0') +
               " 00000 n \n";
    pdf += "trailer\n<<\n/Size " + QByteArray::number(next) + "\n/Root " +
           QByteArray::number(root) + " 0 R\n";
    if (info >= 0) pdf += "/Info " + QByteArray::number(info) + " 0 R\n";
    // /Prev chains to the original table, so readers still find every object that was not
    // rewritten.
    pdf += "/Prev " + QByteArray::number(file.StartXref()) + "\n>>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace dxguide
