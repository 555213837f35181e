// The user guide's build tool: renders the program's real windows to pictures and
// turns the guide's Markdown source into W_dx610_Napoveda.pdf with them.
//
//   dxguide [--lang en] <guide.md> <picture folder> <output.pdf>   pictures, then the PDF
//   dxguide --pictures <folder>                        pictures only (for the README)
//
// With --lang en the windows speak English (the program's translation, as the program
// loads it) for the English edition W_dx610_Help.pdf.
//
// The PDF's creation date is SOURCE_DATE_EPOCH when it is set (the build sets it to the
// commit's time), so that the same source gives the same PDF.
#include <QApplication>
#include <QHashSeed>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "GuidePdf.h"
#include "Hlavni.h"
#include "Language.h"
#include "Snapshots.h"
#include "Translations.h"

int main(int argc, char** argv) {
    // Qt's hash tables are seeded at random per process, and the PDF writer's font
    // subsets follow their order: a fixed seed makes two runs write the same bytes.
    QHashSeed::setDeterministicGlobalSeed();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Times in pictures (the traffic log's) are shown in UTC, whatever the build
    // machine's zone.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() >= 2 && args[0] == "--lang") {
        const auto language = dx::ParseLanguageName(args[1].toStdString());
        if (!language) {
            std::fprintf(stderr, "dxguide: --lang takes cs or en\n");
            return 2;
        }
        dx::SetProgramLanguage(*language);
        if (!dx::InstallTranslations(app, *language)) return 1;
        args = args.mid(2);
    }
    dx::SetApplicationTitle();
    try {
        if (args.size() == 2 && args[0] == "--pictures") {
            dxguide::RenderSnapshots(args[1]);
            return 0;
        }
        if (args.size() != 3) {
            std::fprintf(stderr,
                         "usage: dxguide [--lang en] <guide.md> <picture folder> <output.pdf>\n"
                         "       dxguide --pictures <folder>\n");
            return 2;
        }
        dxguide::RenderSnapshots(args[1]);
        const QStringList sections = dxguide::WriteGuidePdf(args[0], args[1], args[2]);
        std::printf("%s: %lld sections\n", qPrintable(args[2]), qlonglong(sections.size()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dxguide: %s\n", e.what());
        return 1;
    }
}
