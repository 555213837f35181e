// The help command: the document is looked up in the working folder only; without it a
// message box says so.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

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
                      HelpCase{"FolderOfThatName", Place::FolderNamedLikeIt, false}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
