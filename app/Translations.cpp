/*
 * Installs translations for the chosen language. Czech installs only Qt's Czech texts. English
 * installs Qt's English texts when present, then looks for the program's own translation in each
 * folder of TranslationFolders in turn, and reports on standard error when none holds it.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>

#include "ProgramFolder.h"
#include "QtCzech.h"

namespace dx {

QStringList TranslationFolders(const std::filesystem::path& programFolder) {
    QStringList folders;
    // An empty program folder adds no folders of its own, so only Qt's folder is searched.
    if (!programFolder.empty()) {
        const QString folder = QString::fromStdString(programFolder.string());
        folders << folder + "/translations";
        if (IsInstalledProgramFolder(programFolder))
            folders << QDir::cleanPath(folder + "/../../share/qt6/translations");
    }
    folders << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    return folders;
}

bool InstallTranslations(QCoreApplication& app, Language language) {
    if (language == Language::Czech) {
        // InstallQtCzech's result is ignored: Czech needs no file of the program's own, so it
        // always counts as success.
        InstallQtCzech(app);
        return true;
    }
    // Qt's own English texts where installed; Qt's built-in texts are English anyway.
    auto* qt = new QTranslator(&app);
    if (qt->load("qtbase_en", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    auto* own = new QTranslator(&app);
    for (const QString& folder : TranslationFolders(ProgramFolder()))
        if (own->load(kTranslationName, folder)) return QCoreApplication::installTranslator(own);
    delete own;
    std::fprintf(stderr, "w_dx610: %s.qm not found; the windows stay in Czech\n", kTranslationName);
    return false;
}

} // namespace dx
