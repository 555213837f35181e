// Qt's own texts (the edit fields' context menu, standard buttons) in Czech, as the rest
// of the program.
#pragma once

class QCoreApplication;

namespace dx {

// Installs Qt's Czech translation from Qt's translation folder into the application.
// False when the translation is not installed; Qt's texts then stay as they are.
bool InstallQtCzech(QCoreApplication& app);

} // namespace dx
