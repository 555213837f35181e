// The Debian package made by CPack from this build: its control data, and an install and
// a removal with dpkg into a scratch root (its own dpkg database, so the machine's own
// packages are not touched; the Qt packages it depends on are not in that root, hence
// --force-depends).
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>
#include <gtest/gtest.h>

#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

QString Q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

QString RunToEnd(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(-1)) << program.toStdString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << args.join(' ').toStdString()
                               << ": " << out.toStdString()
                               << p.readAllStandardError().toStdString();
    return out;
}

// Every file or link under a folder (folders themselves are left out).
std::vector<fs::path> FilesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::exists(folder)) return files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (!e.is_directory() || e.is_symlink()) files.push_back(e.path());
    return files;
}

TEST(DebianPackage, InstallsAndRemovesCleanly) {
    dxtest::TempDir work;
    RunToEnd("cpack",
             {"--config", DX_BINARY_DIR "/CPackConfig.cmake", "-G", "DEB", "-B", Q(work / "out")});
    const std::string arch = RunToEnd("dpkg", {"--print-architecture"}).trimmed().toStdString();
    const fs::path package = work / ("out/w-dx610_3.00_" + arch + ".deb");
    ASSERT_TRUE(fs::is_regular_file(package)) << package;

    const QString control = RunToEnd("dpkg-deb", {"--field", Q(package)});
    for (const char* field : {"Package: w-dx610", "Version: 3.00", "libqt6widgets6", "libqt6gui6",
                              "libqt6core6", "qt6-qpa-plugins"})
        EXPECT_TRUE(control.contains(field)) << field << "\n" << control.toStdString();

    // A scratch root with an empty dpkg database.
    const fs::path root = work / "root";
    for (const char* d : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"})
        fs::create_directories(root / d);
    dxtest::WriteFile(root / "var/lib/dpkg/status", "");
    const QStringList dpkg = {"--root=" + Q(root), "--force-depends", "--force-script-chrootless",
                              "--force-not-root", "--log=/dev/null"};

    RunToEnd("dpkg", dpkg + QStringList{"--install", Q(package)});
    EXPECT_TRUE(RunToEnd("dpkg", dpkg + QStringList{"--status", "w-dx610"})
                    .contains("Status: install ok installed"));
    for (const char* f :
         {"usr/lib/w_dx610/W_dx610", "usr/lib/w_dx610/libRDX1738.so", "usr/bin/dx61x-sim",
          "usr/share/w_dx610/W_dx610_Napoveda.pdf", "usr/share/applications/w_dx610.desktop",
          "usr/share/w_dx610/W_dx610_Help.pdf", "usr/share/qt6/translations/w_dx610_en.qm",
          "usr/share/man/man1/dx61x.1.gz", "usr/share/man/cs/man1/dx61x.1.gz",
          "usr/share/doc/w-dx610/gateway.md", "usr/share/doc/w-dx610/dx61x.schema.json"})
        EXPECT_TRUE(fs::is_regular_file(root / f)) << f;
    EXPECT_EQ(fs::read_symlink(root / "usr/bin/w_dx610"), fs::path("../lib/w_dx610/W_dx610"));

    RunToEnd("dpkg", dpkg + QStringList{"--purge", "w-dx610"});
    EXPECT_TRUE(FilesUnder(root / "usr").empty()) << FilesUnder(root / "usr").front();
}

// What a Debian packager checks first: lintian on the package, with no error and no
// warning (a copyright file, a changelog, manual pages, no ldconfig for private
// libraries, hardened binaries).
TEST(DebianPackage, LintianFindsNoErrorsOrWarnings) {
    if (QStandardPaths::findExecutable("lintian").isEmpty())
        GTEST_SKIP() << "lintian is not installed";
    dxtest::TempDir work;
    RunToEnd("cpack",
             {"--config", DX_BINARY_DIR "/CPackConfig.cmake", "-G", "DEB", "-B", Q(work / "out")});
    const std::string arch = RunToEnd("dpkg", {"--print-architecture"}).trimmed().toStdString();
    const fs::path package = work / ("out/w-dx610_3.00_" + arch + ".deb");
    ASSERT_TRUE(fs::is_regular_file(package)) << package;

    QProcess lintian;
    lintian.setProcessChannelMode(QProcess::MergedChannels);
    lintian.start("lintian",
                  {"--fail-on", "error,warning", "--display-level", ">=warning", Q(package)});
    ASSERT_TRUE(lintian.waitForFinished(-1));
    const std::string report = "\n" + lintian.readAll().toStdString();
    EXPECT_EQ(lintian.exitCode(), 0) << report;
    EXPECT_EQ(report.find("\nE: "), std::string::npos) << report;
    EXPECT_EQ(report.find("\nW: "), std::string::npos) << report;
}

} // namespace
