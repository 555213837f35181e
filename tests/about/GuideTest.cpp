// The built user guide W_dx610_Napoveda.pdf: every window of the program has a section
// that begins a page, headed by the window's own caption, with a picture on that page.
// The PDF's text and pictures are read back with poppler's pdftotext and pdfimages.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <set>

#include "TempDir.h"

#include "About.h"
#include "ConfigFileForms.h"
#include "NastavAdr.h"
#include "NastavDIN.h"
#include "NastavDOUT.h"
#include "OkamCNT.h"
#include "OkamDIN.h"
#include "OkamDOUT.h"
#include "Pripojeni.h"
#include "RestartModulu.h"
#include "StatReg.h"

namespace {

const QString kPdf = DX_BINARY_DIR "/docs/W_dx610_Napoveda.pdf";

QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(-1)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": "
                               << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text as a reader searches it: the typesetter's ligatures ("ﬁ" in "konfigurace")
// taken apart, blanks made single.
QString Simplified(const QString& text) {
    return text.normalized(QString::NormalizationForm_KC).simplified();
}

// The first line of text of every page, in page order (page 1 first).
QStringList PageHeads() {
    QStringList heads;
    for (const QString& page : RunTool("pdftotext", {"-enc", "UTF-8", kPdf, "-"}).split('\f')) {
        QString head;
        for (const QString& line : page.split('\n'))
            if (!line.trimmed().isEmpty()) {
                head = Simplified(line);
                break;
            }
        heads << head;
    }
    return heads;
}

// The pages that hold at least one picture.
std::set<int> PagesWithPictures() {
    std::set<int> pages;
    const QStringList lines = RunTool("pdfimages", {"-list", kPdf}).split('\n');
    for (const QString& line : lines.mid(2)) { // two header lines
        bool ok = false;
        const int page = line.section(' ', 0, 0, QString::SectionSkipEmpty).toInt(&ok);
        if (ok) pages.insert(page);
    }
    return pages;
}

template <typename Form> QString CaptionOf() {
    Form form;
    return Simplified(form.windowTitle());
}

struct Section {
    const char* window;
    std::function<QString()> heading;
};

TEST(Guide, EveryWindowHasAPageOfItsOwnWithItsPicture) {
    const QStringList heads = PageHeads();
    const std::set<int> pictures = PagesWithPictures();
    ASSERT_GT(heads.size(), 1);

    const Section sections[] = {
        {"main window", [] { return QString::fromUtf8("Hlavní okno"); }},
        {"TFormPripojeni", CaptionOf<dx::TFormPripojeni>},
        {"TFormNastavAdr", CaptionOf<dx::TFormNastavAdr>},
        {"TFormNastavDIN", CaptionOf<dx::TFormNastavDIN>},
        {"TFormNastavDOUT", CaptionOf<dx::TFormNastavDOUT>},
        {"TFormRestartModulu", CaptionOf<dx::TFormRestartModulu>},
        {"TForm11", CaptionOf<dx::TForm11>},
        {"TForm9", CaptionOf<dx::TForm9>},
        {"TFormOkamCNT", CaptionOf<dx::TFormOkamCNT>},
        {"TForm15", CaptionOf<dx::TForm15>},
        {"TFormOProgramu", CaptionOf<dx::TFormOProgramu>},
    };
    for (const auto& s : sections) {
        const QString heading = s.heading();
        ASSERT_FALSE(heading.isEmpty()) << s.window;
        const int index = heads.indexOf(heading);
        EXPECT_GE(index, 0) << s.window << ": no page begins with " << heading.toStdString();
        if (index >= 0) {
            EXPECT_TRUE(pictures.count(index + 1)) << s.window << ": no picture";
        }
    }
}

// The configuration-file windows have pages of their own as well, each with a picture
// of the window at work.
TEST(Guide, ConfigurationFileWindowsHaveTheirPagesAndPictures) {
    const QStringList heads = PageHeads();
    const std::set<int> pictures = PagesWithPictures();
    for (const QString& heading :
         {CaptionOf<dx::TFormUlozKonfiguraci>(), CaptionOf<dx::TFormNahrajKonfiguraci>()}) {
        const int index = heads.indexOf(heading);
        EXPECT_GE(index, 0) << "no page begins with " << heading.toStdString();
        if (index >= 0) {
            EXPECT_TRUE(pictures.count(index + 1)) << heading.toStdString() << ": no picture";
        }
    }
    // The load window's picture is taken after a real comparison with the module.
    const QString text = Simplified(RunTool("pdftotext", {"-enc", "UTF-8", kPdf, "-"}));
    for (const char* phrase : {"Zapsat i komunikační nastavení", "dx61x config load SOUBOR"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(phrase))) << phrase;
}

TEST(Guide, NamesTheMissingDocumentMessageAndTheVirtualModule) {
    const QString text = Simplified(RunTool("pdftotext", {"-enc", "UTF-8", kPdf, "-"}));
    for (const char* phrase : {"Nenalezen soubor W_dx610_Napoveda.pdf", "dx61x-sim",
                               "Připojení úspěšně inicializováno. Připojen modul DX-610 v.3.00",
                               "COM17 až COM32", "dialout"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(phrase))) << phrase;
}

// The outline as poppler reads it: each entry's title, its page and its depth.
struct OutlineEntry {
    QString title;
    int page;
    int depth;
};
std::vector<OutlineEntry> Outline(const QString& pdf) {
    const QString xml = RunTool("pdftohtml", {"-xml", "-i", "-q", "-stdout", pdf});
    std::vector<OutlineEntry> entries;
    static const QRegularExpression tag(
        R"re(<outline>|</outline>|<item page="(\d+)">([^<]*)</item>)re");
    int depth = 0;
    for (const auto& m : tag.globalMatch(xml)) {
        if (m.captured(0) == "<outline>")
            ++depth;
        else if (m.captured(0) == "</outline>")
            --depth;
        else
            entries.push_back({Simplified(m.captured(2)), m.captured(1).toInt(), depth});
    }
    return entries;
}

TEST(Guide, OutlineLeadsToEveryChapterAndItsSections) {
    const QStringList heads = PageHeads();
    const std::vector<OutlineEntry> outline = Outline(kPdf);
    int chapters = 0;
    for (const OutlineEntry& e : outline) {
        ASSERT_GE(e.page, 1) << e.title.toStdString();
        ASSERT_LE(e.page, heads.size()) << e.title.toStdString();
        if (e.depth == 1) {
            ++chapters;
            EXPECT_EQ(heads[e.page - 1], e.title) << "a chapter's entry leads to its first page";
        } else {
            const QString page =
                Simplified(RunTool("pdftotext", {"-enc", "UTF-8", "-f", QString::number(e.page),
                                                 "-l", QString::number(e.page), kPdf, "-"}));
            EXPECT_TRUE(page.contains(e.title)) << e.title.toStdString() << " on page " << e.page;
        }
    }
    // One chapter for each window and a few more (installation, the virtual module ...).
    EXPECT_GE(chapters, 11);
}

// Two runs of the guide's build tool on the same source give the same bytes, dated by
// SOURCE_DATE_EPOCH, not by the clock.
// The chapter titles of the guide's source, in order.
QStringList SourceChapters() {
    QFile source(DX_SOURCE_DIR "/docs/napoveda/napoveda.md");
    EXPECT_TRUE(source.open(QIODevice::ReadOnly));
    QStringList titles;
    for (const QString& line : QString::fromUtf8(source.readAll()).split('\n'))
        if (line.startsWith("## ")) titles << Simplified(line.mid(3));
    return titles;
}

// The contents page is made from the chapters: each is listed, in order, before the
// first chapter begins.
TEST(Guide, ContentsListEveryChapterInOrder) {
    const QStringList chapters = SourceChapters();
    ASSERT_GT(chapters.size(), 15);
    const QStringList heads = PageHeads();
    const int first = heads.indexOf(chapters.first());
    ASSERT_GT(first, 0);
    QString front;
    for (const QString& page :
         RunTool("pdftotext", {"-enc", "UTF-8", "-l", QString::number(first), kPdf, "-"})
             .split('\f'))
        front += Simplified(page) + ' ';
    qsizetype at = 0;
    for (qsizetype n = 0; n < chapters.size(); ++n) {
        const QString entry = QString("%1. %2").arg(n + 1).arg(chapters[n]);
        const qsizetype found = front.indexOf(entry, at);
        EXPECT_GE(found, 0) << "contents: no " << entry.toStdString();
        if (found >= 0) at = found;
    }
}

// The chapters beyond the windows' own: the serial-port list, the traffic log with its
// picture (made from fixed traffic), and dx61x.
TEST(Guide, SerialPortListTrafficLogAndCommandLineHaveTheirChapters) {
    const QStringList heads = PageHeads();
    const std::set<int> pictures = PagesWithPictures();
    for (const char* chapter :
         {"Seznam sériových portů", "Záznam komunikace", "Příkazová řádka dx61x"})
        EXPECT_GE(heads.indexOf(QString::fromUtf8(chapter)), 0) << chapter;
    const int log = heads.indexOf(QString::fromUtf8("Záznam komunikace"));
    EXPECT_TRUE(pictures.count(log + 1)) << "the traffic log's page has no picture";
    const QString text = Simplified(RunTool("pdftotext", {"-enc", "UTF-8", kPdf, "-"}));
    for (const char* phrase : {"Vybrat", "Obnovit", "Seznam sériových portů", "--json", "130",
                               "dx61x --com 7 --json counters"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(phrase))) << phrase;
}

// The README's pictures are the program's own renders of this build: a window that
// changed without its picture being renewed (ninja readme_images) fails here.
TEST(Guide, ReadmePicturesAreThisBuildsRenders) {
    const QDir committed(DX_SOURCE_DIR "/docs/images");
    const QStringList files = committed.entryList({"*.png"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        const QImage readme(committed.filePath(file));
        const QImage render(DX_BINARY_DIR "/docs/obrazky/" + file);
        ASSERT_FALSE(render.isNull()) << file.toStdString() << " is not rendered by the guide";
        EXPECT_EQ(readme.size(), render.size()) << file.toStdString();
        EXPECT_TRUE(readme.convertToFormat(QImage::Format_ARGB32) ==
                    render.convertToFormat(QImage::Format_ARGB32))
            << "docs/images/" << file.toStdString()
            << " differs from the program's render: run ninja -C build readme_images";
    }
}

TEST(Guide, SameSourceGivesTheSameBytes) {
    dxtest::TempDir work;
    const auto file = [&](const std::string& name) {
        return QString::fromStdString((work / name).string());
    };
    QByteArray built[2];
    for (int run = 0; run < 2; ++run) {
        const QString pdf = file("guide" + std::to_string(run) + ".pdf");
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SOURCE_DATE_EPOCH", "1781000000"); // 2026-06-09 10:13:20 UTC
        tool.setProcessEnvironment(env);
        tool.start(DX_REAL_DRIVER_DIR "/dxguide", {DX_SOURCE_DIR "/docs/napoveda/napoveda.md",
                                                   file("pictures" + std::to_string(run)), pdf});
        ASSERT_TRUE(tool.waitForFinished(-1));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        QFile in(pdf);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        built[run] = in.readAll();
    }
    const QString info = RunTool("pdfinfo", {"-isodates", file("guide0.pdf")});
    EXPECT_TRUE(info.contains(QRegularExpression("CreationDate:\\s+2026-06-09T10:13:20")))
        << info.toStdString();
    EXPECT_FALSE(built[0].isEmpty());
    EXPECT_TRUE(built[0] == built[1]) << "two runs of the same source differ";
}

} // namespace
