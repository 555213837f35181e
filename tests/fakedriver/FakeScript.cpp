/*
 * Keeps one process-wide State, reached only through S(), shared by two sides of a test. The test
 * calls the setters to script results and replies, and reads back through Calls, CallsOf,
 * SentFrames and LastIpText. The fake libraries call the functions in `driver` to log each call
 * and fetch their answers. Reset puts every field back to its default, so it belongs before each
 * test's script.
 */
#include "FakeScript.h"

#include <cstdlib>
#include <deque>
#include <map>

namespace fake {
namespace {

// initHandle defaults to 0x1234, the same default that SetInitResult declares, so an unscripted
// Init hands out that handle.
struct State {
    std::vector<Call> calls;
    uint32_t initCode = 0, initHandle = 0x1234;
    uint32_t setConfigCode = 0;
    uint32_t doneCode = 0, doneHandle = 0;
    std::deque<Reply> replies;
    Responder responder;
    std::map<uint32_t, std::string> texts;
    std::string ipText;
};

// A function-local static is built on first use, so it exists whenever a fake library's entry
// point calls in, whatever the order of static initialisation.
State& S() {
    static State state;
    return state;
}

} // namespace

// Assigning a fresh State drops the call log, queued replies, responder and texts all at once.
void Reset() {
    S() = State{};
}
void SetInitResult(uint32_t code, uint32_t handle) {
    S().initCode = code;
    S().initHandle = handle;
}
void SetSetConfigResult(uint32_t code) {
    S().setConfigCode = code;
}
void SetDoneResult(uint32_t code, uint32_t handleAfter) {
    S().doneCode = code;
    S().doneHandle = handleAfter;
}
void PushReply(const Reply& reply) {
    S().replies.push_back(reply);
}
void SetResponder(Responder responder) {
    S().responder = std::move(responder);
}
void SetErrorText(uint32_t code, const std::string& utf8) {
    S().texts[code] = utf8;
}

std::vector<Call> Calls() {
    return S().calls;
}

std::vector<Call> CallsOf(const std::string& entry) {
    std::vector<Call> out;
    for (const auto& c : S().calls)
        if (c.entry == entry) out.push_back(c);
    return out;
}

// A Send logged with 12 words is a Modbus request: 4 leading words, then the 8-word module frame,
// so words 4 to 11 are kept. Any other length is kept whole as the frame.
std::vector<std::vector<uint32_t>> SentFrames() {
    std::vector<std::vector<uint32_t>> out;
    for (const auto& c : CallsOf("Send"))
        out.emplace_back(c.words.size() == 12
                             ? std::vector<uint32_t>(c.words.begin() + 4, c.words.end())
                             : c.words);
    return out;
}

std::string LastIpText() {
    return S().ipText;
}

// The variant names a subfolder of DX_FAKE_DRIVER_DIR, for example "missing_Send". Any value
// LD_LIBRARY_PATH already had is overwritten.
void UseFakeDrivers(const std::string& variant) {
    const std::string dir = std::string(DX_FAKE_DRIVER_DIR) + "/" + variant;
    ::setenv("LD_LIBRARY_PATH", dir.c_str(), 1);
}

namespace driver {
void Record(Call call) {
    S().calls.push_back(std::move(call));
}
uint32_t InitResult(uint32_t* handle) {
    // The handle is written only when the scripted code is 0, so a failing Init leaves the
    // caller's variable as it was.
    if (S().initCode == 0) *handle = S().initHandle;
    return S().initCode;
}
uint32_t SetConfigResult() {
    return S().setConfigCode;
}
// Unlike Init, Done always writes doneHandle (default 0), whatever code it returns.
uint32_t DoneResult(uint32_t* handle) {
    *handle = S().doneHandle;
    return S().doneCode;
}
// Pushed replies are used first, oldest first. When none is left the responder answers, and
// without a responder every field is 0.
Reply NextReply(const std::vector<uint32_t>& frame) {
    if (!S().replies.empty()) {
        Reply r = S().replies.front();
        S().replies.pop_front();
        return r;
    }
    return S().responder ? S().responder(frame) : Reply{};
}
std::string ErrorText(uint32_t code) {
    if (auto it = S().texts.find(code); it != S().texts.end()) return it->second;
    // A text set with SetErrorText wins even for code 0. Otherwise code 7, for example, gives
    // "chyba 7".
    return code == 0 ? "V pořádku" : "chyba " + std::to_string(code);
}
void SetLastIpText(std::string text) {
    S().ipText = std::move(text);
}
} // namespace driver

} // namespace fake
