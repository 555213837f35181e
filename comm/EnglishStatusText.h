// The English text of a status code, chosen by the code: the driver libraries hand out
// their Czech texts (their contract), and the program and dx61x show this one instead
// when they speak English. The dynamic parts of the Czech text (port, device, who holds
// it, the group to join) are kept.
#pragma once

#include <cstdint>
#include <string>

namespace dx {

// The English of the Czech text a status code has (as StatusMessage gives it): by the
// code for the drivers' and the module's codes and the communication layer's own; the
// Czech text itself for a code this program does not know (a foreign driver's).
std::string EnglishStatusText(uint32_t code, const std::string& czech);

// The English of every driver code, module status and code of 0 and 10, in code order:
// for the tests that hold it whole beside the drivers' Czech table.
struct EnglishCodeText {
    uint32_t code;
    const char* text;
};
const EnglishCodeText* FindEnglishCodeText(uint32_t code);

} // namespace dx
