// The help command: the document is looked up in the working folder, then in an
// installed program's guide folder; without it, or without a program for PDF documents,
// a message box says what is missing.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "HelpDocument.h"
#include "TempDir.h"
#include "UrlRecorder.h"

namespace {

namespace fs = std::filesystem;

// What a message box showed and which buttons it had; it is closed with OK.
struct Shown {
    QString text;
    QMessageBox::StandardButtons buttons;
};

// Runs the help command and answers a message box, if one opens, from inside its loop.
std::optional<Shown> RunHelpCommand() {
    std::optional<Shown> shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = Shown{box->text(), box->standardButtons()};
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(1);
    dx::OpenHelpDocument(nullptr);
    return shown;
}

// Changes the working folder for the life of the object.
class InFolder {
  public:
    explicit InFolder(const fs::path& folder) : old_(QDir::currentPath()) {
        QDir::setCurrent(QString::fromStdString(folder.string()));
    }
    ~InFolder() { QDir::setCurrent(old_); }

  private:
    QString old_;
};

enum class Place { Nowhere, WorkingFolder, ProgramFolder, FolderNamedLikeIt };

struct HelpCase {
    const char* name;
    Place document;
    bool opens;
    bool pdfViewer = true; // the desktop has a program for PDF documents
};

// The desktop's places for programs and their document types, private to the test:
// a desktop entry for PDF documents, or none at all.
class Desktop {
  public:
    explicit Desktop(bool pdfViewer) {
        fs::create_directories(home_ / "applications");
        fs::create_directories(system_ / "applications");
        if (pdfViewer)
            dxtest::WriteFile(home_ / "applications/viewer.desktop",
                              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\n"
                              "MimeType=application/x-other;application/pdf;\n");
        Set("XDG_DATA_HOME", home_);
        Set("XDG_DATA_DIRS", system_);
        Set("XDG_CONFIG_HOME", home_ / "config");
        Set("XDG_CONFIG_DIRS", system_ / "config");
        Set("MAILCAPS", home_ / "mailcap");
    }
    ~Desktop() {
        for (const auto& [name, value] : saved_)
            value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
    }

  private:
    void Set(const std::string& name, const fs::path& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? old : "");
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    dxtest::TempDir root_;
    fs::path home_ = root_ / "home";
    fs::path system_ = root_ / "system";
    std::vector<std::pair<std::string, std::string>> saved_;
};

class HelpCommand : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpCommand, OpensTheDocumentOrSaysItIsMissing) {
    const HelpCase& c = GetParam();
    dxtest::TempDir work;
    const fs::path programFolder = QCoreApplication::applicationDirPath().toStdString();
    const fs::path besideProgram = programFolder / dx::kHelpDocumentName;
    ASSERT_NE(fs::canonical(work.path()), fs::canonical(programFolder));
    switch (c.document) {
    case Place::Nowhere:
        break;
    case Place::WorkingFolder:
        dxtest::WriteFile(work / dx::kHelpDocumentName, "%PDF-1.4\n");
        break;
    case Place::ProgramFolder:
        dxtest::WriteFile(besideProgram, "%PDF-1.4\n");
        break;
    case Place::FolderNamedLikeIt:
        fs::create_directory(work / dx::kHelpDocumentName);
        break;
    }

    dxtest::UrlRecorder viewer("file");
    const Desktop desktop(c.pdfViewer);
    EXPECT_EQ(dx::PdfViewerAvailable(), c.pdfViewer);
    std::optional<Shown> shown;
    {
        InFolder in(work.path());
        shown = RunHelpCommand();
    }
    if (c.document == Place::ProgramFolder) fs::remove(besideProgram);

    if (c.opens) {
        EXPECT_FALSE(shown.has_value());
        ASSERT_EQ(viewer.opened.size(), 1u);
        EXPECT_EQ(fs::path(viewer.opened[0].toLocalFile().toStdString()),
                  fs::canonical(work / dx::kHelpDocumentName));
    } else if (!c.pdfViewer && c.document == Place::WorkingFolder) {
        EXPECT_TRUE(viewer.opened.empty());
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->text,
                  QString::fromUtf8(dx::kNoPdfViewerText) +
                      QString::fromStdString(fs::canonical(work / dx::kHelpDocumentName).string()));
        EXPECT_EQ(shown->buttons, QMessageBox::Ok);
    } else {
        EXPECT_TRUE(viewer.opened.empty());
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->text, QString("Nenalezen soubor W_dx610_Napoveda.pdf"));
        EXPECT_EQ(shown->buttons, QMessageBox::Ok);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, HelpCommand,
    ::testing::Values(HelpCase{"Missing", Place::Nowhere, false},
                      HelpCase{"InWorkingFolder", Place::WorkingFolder, true},
                      HelpCase{"OnlyBesideProgram", Place::ProgramFolder, false},
                      HelpCase{"FolderOfThatName", Place::FolderNamedLikeIt, false},
                      HelpCase{"NoProgramForPdf", Place::WorkingFolder, false, false}),
    [](const auto& row) { return std::string(row.param.name); });

// The working folder first, then the guide folder of an installed program; a copy in a
// folder of its own has no guide folder but its working folder.
TEST(HelpDocumentLookup, WorkingFolderFirstThenTheInstalledGuideFolder) {
    dxtest::TempDir root;
    const fs::path installed = root / "usr/lib/w_dx610";
    const fs::path guides = root / "usr/share/w_dx610";
    const fs::path ownFolder = root / "run";
    const fs::path work = root / "work";
    const fs::path empty = root / "empty";
    for (const auto& f : {installed, guides, ownFolder, work, empty})
        fs::create_directories(f);
    dxtest::WriteFile(guides / dx::kHelpDocumentName, "%PDF-1.4\n");
    dxtest::WriteFile(ownFolder / dx::kHelpDocumentName, "%PDF-1.4\n");
    dxtest::WriteFile(work / dx::kHelpDocumentName, "%PDF-1.4\n");
    const auto q = [](const fs::path& p) { return QString::fromStdString(p.string()); };
    const struct {
        fs::path working;
        fs::path program;
        fs::path found; // empty: not found
    } cases[] = {
        {work, installed, work / dx::kHelpDocumentName},
        {empty, installed, guides / dx::kHelpDocumentName},
        {empty, installed / "", guides / dx::kHelpDocumentName},
        {empty, ownFolder, {}}, // beside the program is not looked at
        {work, ownFolder, work / dx::kHelpDocumentName},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dx::FindHelpDocument(q(c.working), c.program),
                  c.found.empty() ? QString() : q(c.found))
            << c.working << " " << c.program;
}

} // namespace
