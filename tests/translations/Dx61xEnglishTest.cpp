// dx61x and dx61x-sim in English: chosen by the locale or by --lang, Czech under the C
// locale as before.
#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/wait.h>

#include "TempDir.h"

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string output; // standard output and standard error
};

// Runs a program through the shell with the environment given before it.
ProgramRun RunProgram(const std::string& environment, const std::string& program,
               const std::string& args) {
    const std::string command = "env " + environment + " " + program + " " + args + " 2>&1";
    ProgramRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> chunk;
    for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;)
        run.output.append(chunk.data(), n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool HasCzechLetters(const std::string& text) {
    static const std::regex letters("á|č|ď|é|ě|í|ň|ó|ř|š|ť|ú|ů|ý|ž|Á|Č|Ď|É|Ě|Í|Ň|Ó|Ř|Š|Ť|Ú|Ů|Ý|Ž");
    return std::regex_search(text, letters);
}

class Dx61xEnglish : public ::testing::Test {
  protected:
    // No settings file and no ports folder of the user's; the locale as each case says.
    std::string Env(const std::string& locale) const {
        return "XDG_CONFIG_HOME=" + dir.path().string() +
               " LANGUAGE= LC_ALL= LC_MESSAGES= " + locale;
    }
    dxtest::TempDir dir;
};

TEST_F(Dx61xEnglish, HelpFollowsTheLocaleAndLang) {
    const ProgramRun english = RunProgram(Env("LANG=en_US.UTF-8"), DX61X_PROGRAM, "--help");
    EXPECT_EQ(english.exitCode, 0);
    EXPECT_NE(english.output.find("Usage: dx61x [CONNECTION]"), std::string::npos)
        << english.output;
    EXPECT_NE(english.output.find("--lang cs|en"), std::string::npos);
    EXPECT_FALSE(HasCzechLetters(english.output)) << english.output;

    const ProgramRun czech = RunProgram(Env("LANG=C.UTF-8"), DX61X_PROGRAM, "--help");
    EXPECT_NE(czech.output.find("Použití: dx61x [PŘIPOJENÍ]"), std::string::npos) << czech.output;
    EXPECT_EQ(RunProgram(Env("LANG=en_US.UTF-8"), DX61X_PROGRAM, "--lang cs --help").output,
              czech.output);
    EXPECT_EQ(RunProgram(Env("LANG=cs_CZ.UTF-8"), DX61X_PROGRAM, "--lang=en --help").output,
              english.output);
}

TEST_F(Dx61xEnglish, AWrongLanguageIsRefused) {
    const ProgramRun run = RunProgram(Env("LANG=en_US.UTF-8"), DX61X_PROGRAM, "--lang de identify");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("--lang: language „de“ is neither cs nor en"), std::string::npos)
        << run.output;
}

// A failure of the real serial driver: its Czech text becomes English by its code, with
// the port number kept; under the C locale the same failure stays Czech.
TEST_F(Dx61xEnglish, ADriverFailureIsEnglish) {
    const ProgramRun english = RunProgram(Env("LANG=en_GB.UTF-8"), DX61X_PROGRAM, "--com 200 identify");
    EXPECT_EQ(english.exitCode, 1);
    EXPECT_NE(english.output.find("Connection initialization error - "), std::string::npos)
        << english.output;
    EXPECT_NE(english.output.find("no device stands for the COM port number"), std::string::npos)
        << english.output;
    EXPECT_NE(english.output.find("(code 30)"), std::string::npos) << english.output;
    EXPECT_FALSE(HasCzechLetters(english.output)) << english.output;

    const ProgramRun czech = RunProgram(Env("LANG=C"), DX61X_PROGRAM, "--com 200 identify");
    EXPECT_EQ(czech.exitCode, 1);
    EXPECT_NE(czech.output.find("číslu portu COM nepřísluší žádné zařízení"), std::string::npos)
        << czech.output;
}

TEST_F(Dx61xEnglish, TheVirtualModuleTakesLang) {
    const ProgramRun help = RunProgram(Env("LANG=C"), DX61X_SIM_PROGRAM, "--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--lang cs|en"), std::string::npos) << help.output;
    const ProgramRun wrong = RunProgram(Env("LANG=C"), DX61X_SIM_PROGRAM, "--lang de --no-console");
    EXPECT_EQ(wrong.exitCode, 2) << wrong.output;
    EXPECT_NE(wrong.output.find("--lang takes cs or en"), std::string::npos) << wrong.output;
}

} // namespace
