// dx61x and dx61x-sim in English: chosen by the locale or by --lang, Czech under the C
// locale as before.
#include <arpa/inet.h>
#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TempDir.h"
#include "VirtualBus.h"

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

// Czech words dx61x writes that have no letter with a diacritic.
bool HasCzechWords(const std::string& text) {
    static const std::regex words("\\b(adresa|linka|soubor|chyba|modul|registr|hodnota|volba|"
                                  "nebo|Hotovo|Zastaveno|nalezeno|klient|odpojen|parita|chybí|"
                                  "zadejte|Upozornění|Nic)\\b");
    return std::regex_search(text, words);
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

// What --help names: the commands (with their second word), every option and argument
// word that starts with a dash, the exit codes and the examples, which no language
// changes.
struct HelpNames {
    std::set<std::string> commands, options, exitCodes, examples;
};

HelpNames NamesIn(const std::string& help) {
    HelpNames names;
    static const std::regex option("(^|[\\s\\[(,|])(--?[a-z][a-z-]*)");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
         it != std::sregex_iterator(); ++it)
        names.options.insert((*it)[2]);
    std::istringstream lines(help);
    enum { Other, Commands, ExitCodes } section = Other;
    static const std::regex command("^  ([a-z]+)(?: ([a-z]+))?\\b");
    static const std::regex exitCode("^  ([0-9]+(?:\\+N)?) ");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!line.empty() && line[0] != ' ') {
            section = line.starts_with("Příkazy:") || line.starts_with("Commands:") ? Commands
                      : line.starts_with("Návratové kódy:") || line.starts_with("Exit codes:")
                          ? ExitCodes
                          : Other;
            continue;
        }
        if (line.starts_with("  dx61x ") || line.starts_with("  git show"))
            names.examples.insert(line);
        if (section == Commands && std::regex_search(line, m, command))
            names.commands.insert(m[2].matched ? m[1].str() + " " + m[2].str() : m[1].str());
        if (section == ExitCodes && std::regex_search(line, m, exitCode))
            names.exitCodes.insert(m[1]);
    }
    return names;
}

// The English help names every command, option, exit code and example of the Czech one,
// whether English comes from --lang or from the locale.
TEST_F(Dx61xEnglish, EnglishHelpNamesWhatTheCzechHelpNames) {
    const HelpNames czech =
        NamesIn(RunProgram(Env("LANG=C.UTF-8"), DX61X_PROGRAM, "--help").output);
    ASSERT_EQ(czech.commands.size(), 18u);
    ASSERT_TRUE(czech.options.count("--first-speed") && czech.options.count("-vv") &&
                czech.options.count("--max-clients"));
    ASSERT_EQ(czech.exitCodes, (std::set<std::string>{"0", "1", "2", "3", "4", "128+N"}));
    for (const char* environment : {"LANG=C.UTF-8 --lang en", "LANG=en_GB.UTF-8"}) {
        const std::string env(environment);
        const bool byOption = env.ends_with("--lang en");
        const ProgramRun run = RunProgram(Env(byOption ? "LANG=C.UTF-8" : env), DX61X_PROGRAM,
                                          byOption ? "--lang en --help" : "--help");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(HasCzechLetters(run.output)) << run.output;
        const HelpNames english = NamesIn(run.output);
        EXPECT_EQ(english.commands, czech.commands) << environment;
        EXPECT_EQ(english.options, czech.options) << environment;
        EXPECT_EQ(english.exitCodes, czech.exitCodes) << environment;
        EXPECT_EQ(english.examples, czech.examples) << environment;
    }
}

// A free port on 127.0.0.1 nothing listens on: bound, then let go.
uint16_t FreePort(int type) {
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

// One run of dx61x: its arguments ({com}: the virtual module over a pseudo-terminal as
// COM11; {lan}: over UDP; {dir}: the test's folder; {tcp}: a free TCP port), the exit
// code, and parts of what it writes in English and in Czech. A gateway run is served one
// request of a function it does not know by a client, then ended by SIGTERM.
struct RunCase {
    const char* name;
    const char* args;
    int exitCode;
    std::vector<std::string> english;
    std::vector<std::string> czech;
    bool gateway = false;
};

// Runs dx61x serve ("$0" "$@") in the background, sends it a request of function 0x63 as
// unit 5 once it listens on the {tcp} port, waits for the answer, and ends it.
constexpr const char* kGatewayClient =
    "bash -c '\"$0\" \"$@\" & "
    "for i in $(seq 200); do exec 3<>/dev/tcp/127.0.0.1/{tcp} && break; sleep 0.05; done "
    "2>/dev/null; "
    "printf \"\\x00\\x01\\x00\\x00\\x00\\x02\\x05\\x63\" >&3; head -c 9 <&3 >/dev/null; "
    "exec 3>&-; sleep 0.2; kill -TERM $!; wait $!' ";

const RunCase kRuns[] = {
    {"unknown command",
     "frob",
     2,
     {"dx61x: unknown command “frob” (identify,", "Help: dx61x --help"},
     {"dx61x: neznámý příkaz „frob“ (identify,", "Nápověda: dx61x --help"}},
    {"unknown option",
     "--bogus identify",
     2,
     {"dx61x: superfluous or unknown arguments: “--bogus”"},
     {"dx61x: nadbytečné nebo neznámé argumenty: „--bogus“"}},
    {"missing argument",
     "counter 1",
     2,
     {"dx61x: missing the required argument ACTION"},
     {"dx61x: chybí povinný argument AKCE"}},
    {"missing value",
     "{lan} scan --from",
     2,
     {"dx61x: wrong number of values"},
     {"dx61x: nesprávný počet hodnot"}},
    {"wrong list",
     "{lan} serve --modules 1,300",
     2,
     {"dx61x: --modules: “1,300” is not a list of addresses 0 to 255"},
     {"dx61x: --modules: „1,300“ není seznam adres 0 až 255"}},
    {"options together",
     "{lan} serve --read-only --allow-config",
     2,
     {"dx61x: --read-only and --allow-config exclude each other"},
     {"dx61x: --read-only a --allow-config se vylučují"}},
    {"same setting twice",
     "{lan} config set address=1 communication.address=2",
     2,
     {"and “address” set the same thing"},
     {"a „address“ nastavují totéž"}},
    {"no connection",
     "identify",
     2,
     {"dx61x: no connection chosen: give --lan", "(settings file “"},
     {"dx61x: není zvoleno připojení: zadejte --lan", "(soubor nastavení „"}},
    {"scan",
     "{com} scan --from 4 --to 6 --speeds 115200",
     0,
     {"address 5  115200 Bd  DX-612  v.3.00\n", "115200 Bd: modules found 1\n",
      "Done. Modules found: 1 ("},
     {"adresa 5  115200 Bd  DX-612  v.3.00\n", "115200 Bd: nalezeno modulů 1\n",
      "Hotovo. Nalezené moduly: 1 ("}},
    {"config diff",
     "{com} config diff {dir}/saved.dxcfg",
     4,
     {"validity.period: in the module 30, in the file 0\n", "Differing settings: 1."},
     {"validity.period: v modulu 30, v souboru 0\n", "Rozdílná nastavení: 1."}},
    {"config load refused",
     "{com} config load {dir}/other.dxcfg",
     2,
     {"DX-613", "Nothing was written."},
     {"DX-613", "Nic nebylo zapsáno."}},
    {"failed line",
     "-v --settings {dir}/empty.ini --lan 127.0.0.1:{closed} --timeout 50 identify",
     1,
     {"dx61x: line DX-1738 127.0.0.1:", ", address 1, timeout 50 ms\n",
      "dx61x: the LAN converter cannot be reached", "(code 59; line DX-1738"},
     {"dx61x: linka DX-1738 127.0.0.1:", ", adresa 1, čas na odpověď 50 ms\n",
      "dx61x: převodník LAN není dosažitelný", "(kód 59; linka DX-1738"}},
    {"serve -v",
     "-v {lan} serve --listen 127.0.0.1:{tcp}",
     0,
     {"dx61x serve: Modbus TCP on 127.0.0.1:{tcp}\n", "dx61x serve: client 127.0.0.1:",
      " connected\n", "FC 99 0+0: exception 0x1 (illegal function)\n", "dx61x serve: ended\n"},
     {"dx61x serve: Modbus TCP na 127.0.0.1:{tcp}\n", "dx61x serve: klient 127.0.0.1:",
      " připojen\n", "FC 99 0+0: výjimka 0x1 (illegal function)\n", "dx61x serve: ukončeno\n"},
     true},
};

// dx61x's runs against the virtual module in English, by the locale and by --lang with
// the C locale: the expected English, no Czech letter or word; under the C locale the
// same runs are Czech as before.
TEST_F(Dx61xEnglish, RunsAgainstTheVirtualModuleAreEnglish) {
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); // the ports folder of COM11
    dxsim::VirtualBus bus;
    bus.AddModule({.address = 5, .model = 612, .speedCode = 8});
    dxtest::WriteFile(dir / "empty.ini", "");
    const std::string settings = "--settings " + (dir / "empty.ini").string() + " --address 5 ";
    bus.LinkComPort(11);
    const std::map<std::string, std::string> fill = {
        {"{com}", settings + "--com 11 --speed 115200 --timeout 300"},
        {"{lan}", settings + "--lan 127.0.0.1:" + std::to_string(bus.ServeUdp())},
        {"{dir}", dir.path().string()},
        {"{closed}", std::to_string(FreePort(SOCK_DGRAM))},
        {"{tcp}", std::to_string(FreePort(SOCK_STREAM))}};
    const auto expand = [&](std::string args) {
        for (const auto& [name, value] : fill)
            for (size_t at; (at = args.find(name)) != std::string::npos;)
                args.replace(at, name.size(), value);
        return args;
    };
    // A file of the module as it is now, then the module changed; and the same file made
    // another model's.
    const std::string com = expand("{com}");
    ASSERT_EQ(RunProgram(Env("LANG=C.UTF-8"), DX61X_PROGRAM,
                         com + " config save " + (dir / "saved.dxcfg").string())
                  .exitCode,
              0);
    ASSERT_EQ(RunProgram(Env("LANG=C.UTF-8"), DX61X_PROGRAM, com + " config set validity.period=30")
                  .exitCode,
              0);
    std::string other = dxtest::ReadFile(dir / "saved.dxcfg");
    ASSERT_NE(other.find("model = DX-612"), std::string::npos) << other;
    other.replace(other.find("model = DX-612"), 14, "model = DX-613");
    dxtest::WriteFile(dir / "other.dxcfg", other);

    for (const RunCase& c : kRuns) {
        SCOPED_TRACE(c.name);
        const std::string program =
            c.gateway ? expand(kGatewayClient) + DX61X_PROGRAM : std::string(DX61X_PROGRAM);
        const std::string args = expand(c.args);
        const ProgramRun runs[] = {RunProgram(Env("LANG=en_US.UTF-8"), program, args),
                                   RunProgram(Env("LANG=C.UTF-8"), program, "--lang en " + args)};
        for (const ProgramRun& run : runs) {
            EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
            for (const std::string& part : c.english)
                EXPECT_NE(run.output.find(expand(part)), std::string::npos) << part << "\n"
                                                                            << run.output;
            EXPECT_FALSE(HasCzechLetters(run.output)) << run.output;
            EXPECT_FALSE(HasCzechWords(run.output)) << run.output;
        }
        const ProgramRun czech = RunProgram(Env("LANG=C.UTF-8"), program, args);
        EXPECT_EQ(czech.exitCode, c.exitCode) << czech.output;
        for (const std::string& part : c.czech)
            EXPECT_NE(czech.output.find(expand(part)), std::string::npos) << part << "\n"
                                                                          << czech.output;
    }
}

TEST_F(Dx61xEnglish, AWrongLanguageIsRefused) {
    const ProgramRun run = RunProgram(Env("LANG=en_US.UTF-8"), DX61X_PROGRAM, "--lang de identify");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("--lang: language “de” is neither cs nor en"), std::string::npos)
        << run.output;
}

// A failure of the real serial driver: its Czech text becomes English by its code, with
// the port number kept; under the C locale the same failure stays Czech.
TEST_F(Dx61xEnglish, ADriverFailureIsEnglish) {
    const ProgramRun english =
        RunProgram(Env("LANG=en_GB.UTF-8"), DX61X_PROGRAM, "--com 200 identify");
    EXPECT_EQ(english.exitCode, 1);
    EXPECT_NE(english.output.find("Connection initialization error - "), std::string::npos)
        << english.output;
    EXPECT_NE(english.output.find("no device stands for port COM200"), std::string::npos)
        << english.output;
    EXPECT_NE(english.output.find("(code 30; line COMx COM200"), std::string::npos)
        << english.output;
    EXPECT_FALSE(HasCzechLetters(english.output)) << english.output;

    const ProgramRun czech = RunProgram(Env("LANG=C"), DX61X_PROGRAM, "--com 200 identify");
    EXPECT_EQ(czech.exitCode, 1);
    EXPECT_NE(czech.output.find("portu COM200 nepřísluší žádné zařízení"), std::string::npos)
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
