// dx61x's command line and its output writer on any bytes: the input split at NUL into
// arguments. The parser must end in an invocation or an exit code, never an exception;
// a usage document (--json) must be valid JSON; and the writer must make valid UTF-8
// JSON and text without control characters from any bytes.
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Arguments.h"
#include "SafeText.h"

namespace {

bool ValidJsonLines(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (!nlohmann::json::accept(line)) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // "config diff -" reads standard input: let it find nothing rather than wait.
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, STDIN_FILENO);
    // No settings file of the machine's user: the empty configuration folder of this run.
    ::setenv("XDG_CONFIG_HOME", "/nonexistent-dx61x-fuzz", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // A named pipe or device would be read as a stream and could wait forever: the
    // parser is fuzzed on everything else.
    for (const char* special : {"/dev/", "/proc/", "/sys/", "/run/"})
        if (bytes.find(special) != std::string::npos) return 0;

    std::vector<std::string> words{"dx61x"};
    std::string word;
    for (const char c : bytes) {
        if (c == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    words.push_back(word);
    if (words.size() > 24) words.resize(24);
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());

    std::ostringstream out, err;
    const dx::cli::Parsed parsed =
        dx::cli::ParseArguments(static_cast<int>(argv.size()), argv.data(), out, err);
    if (const int* code = std::get_if<int>(&parsed)) {
        if (*code != 0 && *code != 2) std::abort();
        if (*code == 2 && !ValidJsonLines(out.str())) std::abort();
    }

    // The writer: any bytes as a JSON value and as text.
    const std::string line = dx::cli::JsonLine({{"name", bytes}, {bytes, 1}});
    if (!nlohmann::json::accept(line)) std::abort();
    for (const char c : dx::cli::Printable(bytes))
        if ((static_cast<unsigned char>(c) < 0x20) || c == 0x7F) std::abort();
    return 0;
}
