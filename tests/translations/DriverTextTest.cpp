// The drivers' texts in English, chosen by the code, with the dynamic parts of the Czech
// text (port, device, who holds it, the group) kept.
#include <gtest/gtest.h>
#include <regex>

#include "DriverCodes.h"
#include "EnglishStatusText.h"
#include "Language.h"
#include "ModuleStatus.h"
#include "PortAccess.h"
#include "Rxxx738.h"
#include "StatusCodes.h"

namespace {

// Czech letters with diacritics, in UTF-8.
bool HasCzechLetters(const std::string& text) {
    // Each letter is its own alternative because std::regex on std::string matches bytes, and a
    // bracket class would match any single byte of the two-byte UTF-8 sequences rather than whole
    // letters.
    static const std::regex letters("á|č|ď|é|ě|í|ň|ó|ř|š|ť|ú|ů|ý|ž|Á|Č|Ď|É|Ě|Í|Ň|Ó|Ř|Š|Ť|Ú|Ů|Ý|Ž");
    return std::regex_search(text, letters);
}

// Codes come from three places: 0, the no-driver status, the module's status table and the
// driver's code table. A code listed twice is simply checked twice.
TEST(EnglishDriverText, EveryCodeOfTheDriversAndTheModuleHasItsEnglish) {
    std::vector<uint32_t> codes = {0, dx::kStatusNoDriver};
    for (const auto& m : dx::kModuleStatusTexts)
        codes.push_back(m.code);
    for (const auto& t : dxdrv::DriverCodeTexts())
        codes.push_back(t.code);
    for (uint32_t code : codes) {
        const dx::EnglishCodeText* english = dx::FindEnglishCodeText(code);
        ASSERT_NE(english, nullptr) << "code " << code << " has no English text";
        EXPECT_FALSE(HasCzechLetters(english->text)) << english->text;
        const char* czech = dxdrv::TextOfCode(code);
        ASSERT_NE(czech, nullptr) << code;
        // EnglishStatusText gets the code and the driver's Czech text; for these fixed texts it
        // must return exactly the table's English entry.
        EXPECT_EQ(dx::EnglishStatusText(code, czech), english->text);
    }
    // And no English text for a code the drivers do not have.
    for (uint32_t code = 0; code < 100; ++code)
        if (dx::FindEnglishCodeText(code)) {
            // Only codes 0 to 99 are checked in this direction, so an English entry at 100 or
            // above is not held to a driver text here.
            EXPECT_NE(dxdrv::TextOfCode(code), nullptr) << code;
        }
}

// The English is rebuilt from the code and the Czech text alone, so the port number, device path,
// holder and group must all be recovered from the Czech wording.
TEST(EnglishDriverText, ThePortTextsKeepPortDeviceHoldersAndGroup) {
    struct Case {
        uint32_t code;
        dxdrv::PortFailure failure;
        const char* english;
    };
    // The port is refused to group dialout. The two flags pick one of three pieces of advice: join
    // the group, log in again, or ask an administrator for a udev rule.
    const auto access = [](bool groupMayUse, bool memberOnLogin) {
        dxports::Access a;
        a.allowed = false;
        a.group = "dialout";
        a.groupMayUse = groupMayUse;
        a.memberOnLogin = memberOnLogin;
        return dxports::AccessAdvice(a);
    };
    // In these cases the fourth field names the holding program, and a true fifth field makes code
    // 32 say the port is held by this program. With an empty device (code 39), the English has no
    // parenthesis.
    const Case cases[] = {
        {31,
         {7, "", "/dev/ttyUSB0", "", false, ""},
         "port COM7 (/dev/ttyUSB0) does not exist; connect the converter or choose another port "
         "number"},
        {32,
         {7, "", "/dev/ttyUSB0", "minicom (PID 812)", false, ""},
         "port COM7 (/dev/ttyUSB0) is used by another program: minicom (PID 812); end it"},
        {32,
         {7, "", "/dev/ttyUSB0", "", true, ""},
         "port COM7 (/dev/ttyUSB0) is already used by this program (another connection)"},
        {32,
         {3, "", "/dev/ttyS2", "", false, ""},
         "port COM3 (/dev/ttyS2) is used by another program; end it and try again"},
        {33,
         {7, "", "/dev/ttyUSB0", "", false, access(true, false)},
         "you have no access to port COM7 (/dev/ttyUSB0); join group dialout and log in again"},
        {33,
         {7, "", "/dev/ttyUSB0", "", false, access(true, true)},
         "you have no access to port COM7 (/dev/ttyUSB0); group dialout takes effect only after "
         "logging in again"},
        {33,
         {7, "", "/dev/ttyUSB0", "", false, access(false, false)},
         "you have no access to port COM7 (/dev/ttyUSB0); an administrator must add a udev rule "
         "(see README)"},
        {34,
         {9, "", "/dev/null", "", false, ""},
         "the device of port COM9 (/dev/null) is not a serial port"},
        {36, {9, "", "/dev/ttyACM0", "", false, ""}, "port COM9 (/dev/ttyACM0) cannot be opened"},
        {39,
         {12, "", "", "", false, ""},
         "port COM12 belongs to a virtual module that has ended; start it again or choose another "
         "port"},
    };
    for (const Case& c : cases) {
        const std::string czech = dxdrv::PortFailureText(c.code, c.failure);
        EXPECT_EQ(dx::EnglishStatusText(c.code, czech), c.english) << czech;
    }
}

// The language is program-wide state, so the test switches to English first. It restores Czech at
// the end, which still runs because EXPECT failures do not return.
TEST(EnglishDriverText, TheLayersOwnCodesNameTheirLibraryInEnglish) {
    dx::SetProgramLanguage(dx::Language::English);
    EXPECT_EQ(dx::StatusMessage(0, 104), "cannot load the driver library RDX1738.DLL");
    EXPECT_EQ(dx::StatusMessage(0, 115), "wrong driver library RMCOM738.DLL");
    EXPECT_EQ(dx::StatusMessage(0, 120), "wrong length of the module's reply");
    // Code 200 has no text of its own and falls back to the generic message.
    EXPECT_EQ(dx::StatusMessage(0, 200), "unknown error code");
    dx::SetProgramLanguage(dx::Language::Czech);
    EXPECT_EQ(dx::StatusMessage(0, 104), "chyba inicializace knihovny RDX1738.DLL");
}

} // namespace
