/*
 * Loads Qt's Czech base translation from Qt's translation folder and installs it, with the
 * application as the translator's owner.
 */
#include "QtCzech.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace dx {

bool InstallQtCzech(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load("qtbase_cs", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace dx
