#include "ProgramVersion.h"

namespace dx {

const char* ProjectVersion() {
    return DX_VERSION;
}

std::string VersionText(std::string_view program) {
    std::string text(program);
    text += " (W_DX610) ";
    text += ProjectVersion();
    text += "\n";
    // The commit line is left out when the commit string is empty.
    if (*BuildCommit() != '\0') {
        text += "commit ";
        text += BuildCommit();
        text += "\n";
    }
    text += "Copyright (C) 2026 Ravelin spol. s r. o.\n"
            "License MIT: the LICENSE file that comes with the program.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n";
    return text;
}

} // namespace dx
