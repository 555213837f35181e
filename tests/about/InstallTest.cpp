// Installs the build into a temporary prefix (cmake --install) and runs what was
// installed: the layout, the desktop entry, the file type and the AppStream metadata,
// and the installed program started through its link in bin/, in a folder of no
// interest as the desktop entry starts it (it names no working folder), connecting to
// the installed virtual module through the installed LAN driver.
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

QString Q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// Runs a program to its end; gives its standard output.
QString RunToEnd(const QString& program, const QStringList& args, int expectedExit = 0) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(-1)) << program.toStdString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), expectedExit) << program.toStdString() << ": " << out.toStdString()
                                          << p.readAllStandardError().toStdString();
    return out;
}

// key=value lines, the last of each key.
std::map<QString, QString> Fields(const QString& text) {
    std::map<QString, QString> fields;
    for (const QString& line : text.split('\n'))
        if (const int eq = line.indexOf('='); eq > 0) fields[line.left(eq)] = line.mid(eq + 1);
    return fields;
}

class Installed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = new dxtest::TempDir;
        RunToEnd("cmake", {"--install", DX_BINARY_DIR, "--prefix", Q(Prefix())});
    }
    static void TearDownTestSuite() {
        delete root_;
        root_ = nullptr;
    }
    static fs::path Prefix() { return root_->path() / "usr"; }
    static fs::path ProgramFolder() { return Prefix() / "lib/w_dx610"; }
    static fs::path DocumentFolder() { return Prefix() / "share/w_dx610"; }

    static inline dxtest::TempDir* root_ = nullptr;
};

TEST_F(Installed, PutsEveryFileWhereLinuxExpectsIt) {
    const char* files[] = {
        "lib/w_dx610/W_dx610",
        "lib/w_dx610/libRCOM738.so",
        "lib/w_dx610/libRMCOM738.so",
        "lib/w_dx610/libRDX1738.so",
        "lib/w_dx610/libRUSB1738.so",
        "lib/w_dx610/libRPCI738.so",
        "lib/w_dx610/libRPCI1738.so",
        "lib/w_dx610/libRPCI1739U.so",
        "bin/dx61x-sim",
        "share/w_dx610/W_dx610_Napoveda.pdf",
        "share/applications/w_dx610.desktop",
        "share/icons/hicolor/scalable/apps/w_dx610.svg",
        "share/icons/hicolor/16x16/apps/w_dx610.png",
        "share/icons/hicolor/48x48/apps/w_dx610.png",
        "share/icons/hicolor/256x256/apps/w_dx610.png",
        "share/mime/packages/w_dx610.xml",
        "share/metainfo/com.example.w_dx610.metainfo.xml",
        "lib/udev/rules.d/60-w_dx610-serial.rules",
    };
    for (const char* f : files)
        EXPECT_TRUE(fs::is_regular_file(Prefix() / f)) << f;

    // The command in bin/ is a relative link to the program beside its drivers, so the
    // program still finds them through /proc/self/exe.
    const fs::path command = Prefix() / "bin/w_dx610";
    ASSERT_TRUE(fs::is_symlink(command));
    EXPECT_EQ(fs::read_symlink(command), fs::path("../lib/w_dx610/W_dx610"));
    EXPECT_EQ(fs::canonical(command), fs::canonical(ProgramFolder() / "W_dx610"));
}

// The entry names no working folder (the file dialogs start in the user's folders), and
// opens configuration files, whose type the installed MIME package gives *.dxcfg.
TEST_F(Installed, DesktopEntryOpensConfigurationFilesAndNamesNoWorkingFolder) {
    const fs::path entry = Prefix() / "share/applications/w_dx610.desktop";
    RunToEnd("desktop-file-validate", {Q(entry)});
    QSettings desktop(Q(entry), QSettings::IniFormat);
    desktop.beginGroup("Desktop Entry");
    EXPECT_EQ(desktop.value("Exec").toString(), Q(Prefix() / "bin/w_dx610") + " %f");
    EXPECT_FALSE(desktop.contains("Path"));
    EXPECT_EQ(desktop.value("Icon").toString(), QString("w_dx610"));
    // (QSettings reads ';' as the start of a comment: the line as written.)
    EXPECT_NE(dxtest::ReadFile(entry).find("\nMimeType=application/x-dxcfg;\n"), std::string::npos);

    dxtest::TempDir mime;
    fs::create_directories(mime.path() / "packages");
    fs::copy_file(Prefix() / "share/mime/packages/w_dx610.xml",
                  mime.path() / "packages/w_dx610.xml");
    RunToEnd("update-mime-database", {Q(mime.path())});
    EXPECT_NE(dxtest::ReadFile(mime.path() / "globs2").find("application/x-dxcfg:*.dxcfg"),
              std::string::npos)
        << dxtest::ReadFile(mime.path() / "globs2");
}

TEST_F(Installed, AppStreamMetadataIsValidAndNamesTheDesktopEntry) {
    const fs::path metainfo = Prefix() / "share/metainfo/com.example.w_dx610.metainfo.xml";
    RunToEnd("appstreamcli", {"validate", "--no-net", "--pedantic", Q(metainfo)});
    const std::string text = dxtest::ReadFile(metainfo);
    EXPECT_NE(text.find("<launchable type=\"desktop-id\">w_dx610.desktop</launchable>"),
              std::string::npos);
    EXPECT_NE(text.find("<mediatype>application/x-dxcfg</mediatype>"), std::string::npos);
}

// The desktop shows the entry in English, and in Czech to Czech readers; the software
// centre and the package say the program speaks both.
TEST_F(Installed, DesktopEntryAndMetadataSpeakEnglishAndCzech) {
    const std::string entry = dxtest::ReadFile(Prefix() / "share/applications/w_dx610.desktop");
    for (const char* line :
         {"\nGenericName=DX-610 to DX-614 module settings\n",
          "\nGenericName[cs]=Nastavení modulů DX-610 až DX-614\n",
          "\nComment=Configure and service DX-610 to DX-614 digital I/O modules\n",
          "\nComment[cs]=Nastavení a servis modulů digitálních vstupů a výstupů "
          "DX-610 až DX-614\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    const std::string metainfo =
        dxtest::ReadFile(Prefix() / "share/metainfo/com.example.w_dx610.metainfo.xml");
    EXPECT_NE(metainfo.find("in Czech and English"), std::string::npos);
    EXPECT_NE(metainfo.find("<lang>en</lang>"), std::string::npos);
    EXPECT_EQ(metainfo.find("is in Czech."), std::string::npos);
    EXPECT_NE(dxtest::ReadFile(DX_SOURCE_DIR "/debian/control").find("in Czech and English"),
              std::string::npos);
}

TEST_F(Installed, UdevRuleGivesAdaptersToDialoutAndKeepsModemManagerAway) {
    const std::string rules =
        dxtest::ReadFile(Prefix() / "lib/udev/rules.d/60-w_dx610-serial.rules");
    int active = 0;
    for (const QString& line : QString::fromStdString(rules).split('\n')) {
        if (line.trimmed().isEmpty() || line.trimmed().startsWith('#')) continue;
        ++active;
        EXPECT_TRUE(line.contains(R"(SUBSYSTEM=="tty")")) << line.toStdString();
        EXPECT_TRUE(line.contains(R"(GROUP="dialout")")) << line.toStdString();
        EXPECT_TRUE(line.contains(R"(ENV{ID_MM_DEVICE_IGNORE}="1")")) << line.toStdString();
    }
    EXPECT_GT(active, 0);
}

TEST_F(Installed, ProgramConnectsToTheInstalledVirtualModuleThroughItsInstalledDriver) {
    // The installed virtual module; its console prompt comes after the lines that say
    // where it listens.
    QProcess sim;
    sim.start(Q(Prefix() / "bin/dx61x-sim"), {"--module", "1", "--udp", "0"});
    QString said;
    while (!said.contains("> ") && sim.waitForReadyRead(-1))
        said += sim.readAllStandardOutput();
    const auto port = QRegularExpression("UDP on 127\\.0\\.0\\.1:(\\d+)").match(said).captured(1);
    ASSERT_FALSE(port.isEmpty()) << said.toStdString();

    // The program, started as the desktop entry starts it; nothing from the build is on
    // the loader path.
    dxtest::TempDir config;
    QProcess program;
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove("LD_LIBRARY_PATH");
    env.insert("LD_PRELOAD", DX_PROBE_LIBRARY);
    env.insert("DX_PROBE_UDP_PORT", port);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", Q(config.path()));
    // Qt's own allocations at exit are not this test's subject; the probe is preloaded
    // ahead of the sanitizer runtime in sanitizer builds.
    env.insert("ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0");
    program.setProcessEnvironment(env);
    dxtest::TempDir home;
    program.setWorkingDirectory(Q(home.path()));
    program.start(Q(Prefix() / "bin/w_dx610"), {});
    ASSERT_TRUE(program.waitForFinished(-1));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());

    sim.write("quit\n");
    sim.closeWriteChannel();
    EXPECT_TRUE(sim.waitForFinished(-1));
    EXPECT_EQ(sim.exitCode(), 0);

    EXPECT_EQ(program.exitCode(), 0) << out.toStdString() << err.toStdString();
    auto f = Fields(out);
    EXPECT_EQ(f["error"], QString()) << err.toStdString();
    EXPECT_EQ(f["title"], QString::fromUtf8(" DX-610, 611, 612, 613, 614  -  nastavení modulu"));
    EXPECT_EQ(
        f["status"],
        QString::fromUtf8("Připojení úspěšně inicializováno. Připojen modul   DX-610   v.3.00"));
    EXPECT_EQ(f["panel"], QString::fromUtf8(" Modul  DX-610   v.3.00"));
    ASSERT_FALSE(f["driver"].isEmpty());
    EXPECT_EQ(fs::canonical(f["driver"].toStdString()),
              fs::canonical(ProgramFolder() / "libRDX1738.so"));

    // The settings were kept per user, also for root, and never in the program's folder.
    const fs::path settings = config.path() / "w_dx610/W_dx610.ini";
    EXPECT_FALSE(fs::exists(ProgramFolder() / "W_dx610.ini"));
    ASSERT_TRUE(fs::is_regular_file(settings));
    EXPECT_NE(dxtest::ReadFile(settings).find("UDP port=" + port.toStdString()), std::string::npos);
}

// The English edition beside the Czech one: the guide, the translation and the manual
// page, and the installed program, asked for English, finds its translation under the
// prefix (nothing of the build is beside it). An invalid UDP port makes the probe's
// connection fail at once, in the dialog's language.
TEST_F(Installed, EnglishEditionIsInstalledAndFoundByTheInstalledProgram) {
    for (const char* f : {"share/w_dx610/W_dx610_Help.pdf", "share/qt6/translations/w_dx610_en.qm",
                          "share/man/man1/dx61x.1.gz", "share/man/cs/man1/dx61x.1.gz"})
        EXPECT_TRUE(fs::is_regular_file(Prefix() / f)) << f;

    QProcess program;
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove("LD_LIBRARY_PATH");
    env.insert("LD_PRELOAD", DX_PROBE_LIBRARY);
    env.insert("DX_PROBE_UDP_PORT", "70000");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    dxtest::TempDir config;
    env.insert("XDG_CONFIG_HOME", Q(config.path()));
    env.insert("ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0");
    program.setProcessEnvironment(env);
    dxtest::TempDir home;
    program.setWorkingDirectory(Q(home.path()));
    program.start(Q(Prefix() / "bin/w_dx610"), {"--lang", "en"});
    ASSERT_TRUE(program.waitForFinished(-1));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    auto f = Fields(QString::fromUtf8(program.readAllStandardOutput()));
    EXPECT_EQ(f["title"].toStdString(), " DX-610, 611, 612, 613, 614  -  module settings")
        << err.toStdString();
    EXPECT_EQ(f["status"].toStdString(), "Invalid UDP port") << err.toStdString();
    EXPECT_FALSE(err.contains("not found")) << err.toStdString();
}

// Every document the installed programs, their manual pages and the installed documents
// point to is installed too: each file name ending in .md, .json or .pdf they name (as
// "docs/gateway.md", "/usr/share/doc/w-dx610/dx61x.md" or a bare "W_dx610_Help.pdf") is
// a file somewhere under the prefix.
TEST_F(Installed, EveryDocumentThePackagePointsToIsInstalled) {
    QString said;
    for (const auto& [program, args] :
         std::vector<std::pair<const char*, QStringList>>{{"bin/w_dx610", {"--help"}},
                                                          {"bin/dx61x", {"--help"}},
                                                          {"bin/dx61x", {"--lang", "en", "--help"}},
                                                          {"bin/dx61x-sim", {"--help"}}})
        said += RunToEnd(Q(Prefix() / program), args);
    std::set<std::string> installed;
    for (const auto& entry : fs::recursive_directory_iterator(Prefix()))
        if (entry.is_regular_file()) installed.insert(entry.path().filename().string());
    int pages = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Prefix() / "share")) {
        const fs::path& file = entry.path();
        if (!entry.is_regular_file()) continue;
        if (file.extension() == ".gz" &&
            file.parent_path().filename().string().starts_with("man")) {
            said += RunToEnd("zcat", {Q(file)});
            ++pages;
        } else if (file.extension() == ".md") {
            said += QString::fromStdString(dxtest::ReadFile(file));
        }
    }
    EXPECT_GE(pages, 4) << "w_dx610(1), dx61x-sim(1) and dx61x(1) in two languages";

    // roff's escapes out of the way: "config\-file.md", "w\-dx610/\:dx61x.md".
    said.replace("\\-", "-").remove("\\:").remove("\\&");
    static const QRegularExpression document(R"(([A-Za-z0-9_][A-Za-z0-9_.-]*\.(md|json|pdf))\b)");
    std::set<std::string> named;
    for (const auto& m : document.globalMatch(said))
        named.insert(m.captured(1).toStdString());
    for (const char* expected : {"gateway.md", "dx61x.schema.json", "dx61x.md", "W_dx610_Help.pdf"})
        EXPECT_TRUE(named.count(expected)) << expected << " is named nowhere: the search is wrong";
    for (const std::string& name : named)
        EXPECT_TRUE(installed.count(name)) << name << " is pointed to but not installed";
}

} // namespace
