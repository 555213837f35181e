// The windows' language: Czech as written (with Qt's own texts in Czech), or English
// from the program's translation w_dx610_en.qm and Qt's own English texts.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>

#include "Language.h"

class QCoreApplication;

namespace dx {

inline constexpr const char* kTranslationName = "w_dx610_en";

// Where the program's translation is looked for, in order: translations/ beside the
// executable (the build), <prefix>/share/qt6/translations for a program installed in
// <prefix>/lib/w_dx610, and Qt's own translation folder.
QStringList TranslationFolders(const std::filesystem::path& programFolder);

// Installs the translations of the language into the application. English without
// its translation file stays Czech, and says so on standard error; false then.
bool InstallTranslations(QCoreApplication& app, Language language);

} // namespace dx
