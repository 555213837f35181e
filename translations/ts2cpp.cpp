// Build tool: turns a Qt Linguist .ts file into the C++ table of Tr.h, so that the
// Qt-free layers and dx61x read the same translations as the windows. Unfinished and
// obsolete entries are left out (their source text is shown); entries are sorted by
// context and source, bytewise, for a binary search.
#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Entry {
    std::string context, source, translation;
};

// A C string literal of UTF-8 bytes: octal escapes for everything but printable ASCII
// (an octal escape never runs into the next character, unlike \x).
std::string Literal(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ts2cpp FILE.ts OUTPUT.cpp\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "ts2cpp: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<Entry> entries;
    QXmlStreamReader xml(&in);
    QString context, source, translation;
    bool finished = true;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        const auto name = xml.name();
        if (name == u"name") {
            context = xml.readElementText();
        } else if (name == u"message") {
            source.clear();
            translation.clear();
        } else if (name == u"source") {
            source = xml.readElementText();
        } else if (name == u"translation") {
            const auto type = xml.attributes().value("type");
            finished = type.isEmpty();
            translation = xml.readElementText();
            if (finished && !translation.isEmpty())
                entries.push_back(
                    {context.toStdString(), source.toStdString(), translation.toStdString()});
        }
    }
    if (xml.hasError()) {
        std::fprintf(stderr, "ts2cpp: %s: %s\n", argv[1], qPrintable(xml.errorString()));
        return 1;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.context, a.source) < std::tie(b.context, b.source);
    });
    std::string out = "// Made by ts2cpp from the .ts file; do not edit.\n#include \"Tr.h\"\n\n"
                      "namespace dx {\nnamespace {\nconstexpr TrEntry kEntries[] = {\n";
    for (const Entry& e : entries)
        out += "    {" + Literal(e.context) + ", " + Literal(e.source) + ", " +
               Literal(e.translation) + "},\n";
    if (entries.empty()) out += "    {\"\", \"\", \"\"},\n";
    out += "};\n} // namespace\n\nTrTable EnglishTexts() {\n    return {kEntries, " +
           std::to_string(entries.size()) + "};\n}\n\n} // namespace dx\n";
    QFile result(QString::fromLocal8Bit(argv[2]));
    if (!result.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        result.write(out.data(), static_cast<qint64>(out.size())) !=
            static_cast<qint64>(out.size())) {
        std::fprintf(stderr, "ts2cpp: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
