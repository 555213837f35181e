// Where the settings file lives, in the words every document uses: the program's --help
// (and so its manual page), dx61x(1), the README, docs/dx61x.md and the user guide carry
// this sentence word for word (tests/about/settings_text_test.sh compares them). The rule
// itself is SettingsFilePathFor() in Dekl.cpp.
#pragma once

namespace dx {

inline constexpr const char* kSettingsLocationEnglish =
    "An installed program keeps its settings in the user's file "
    "~/.config/w_dx610/W_dx610.ini ($XDG_CONFIG_HOME/w_dx610/W_dx610.ini); a copy in a "
    "folder of its own keeps them in W_dx610.ini beside the program when it may write "
    "that folder, otherwise in the user's file.";

inline constexpr const char* kSettingsLocationCzech =
    "Nainstalovaný program má nastavení v souboru uživatele "
    "~/.config/w_dx610/W_dx610.ini ($XDG_CONFIG_HOME/w_dx610/W_dx610.ini); kopie ve "
    "vlastní složce v souboru W_dx610.ini vedle programu, smí-li do té složky zapisovat, "
    "jinak v souboru uživatele.";

} // namespace dx
