// The scripted test driver: every call into a fake driver library is recorded here,
// and every answer comes from what the test set up. The state lives in this shared
// library, outside the fake drivers, so it survives their loading and unloading.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fake {

// One call into a fake driver. entry is "Init", "SetConfig", "Send", "Done" or
// "Error"; args are the call's word arguments (for Init of a block shape the 16 block
// words, for Send the handle, for Modbus also the count); words are the request words.
struct Call {
    std::string library; // the prefix of the library that took the call, "RCOM738"
    std::string entry;
    std::vector<uint32_t> args;
    std::vector<uint32_t> words;
};

// The answer to one _Send. code is what _Send returns; status the module's status;
// d0 and data the reply bytes. modbusLength, when not negative, replaces the length
// the Modbus reply carries (to try replies that are too long).
struct Reply {
    uint32_t code = 0;
    uint32_t status = 0;
    uint8_t d0 = 0;
    std::array<uint8_t, 4> data{};
    int modbusLength = -1;
};

// Works out a reply from the 8 words of the module request (address, command, object,
// D0 to D4), whichever protocol carried them.
using Responder = std::function<Reply(const std::vector<uint32_t>& frame)>;

void Reset();
void SetInitResult(uint32_t code, uint32_t handle = 0x1234);
void SetSetConfigResult(uint32_t code);
void SetDoneResult(uint32_t code, uint32_t handleAfter = 0);
void PushReply(const Reply& reply);     // used in order, before the responder
void SetResponder(Responder responder); // when no pushed reply is left; default: all 0
void SetErrorText(uint32_t code, const std::string& utf8); // default "chyba <code>", 0: "V pořádku"

std::vector<Call> Calls();
std::vector<Call> CallsOf(const std::string& entry);
// The 8 module request words of every _Send so far, whichever protocol carried them.
std::vector<std::vector<uint32_t>> SentFrames();
// The IP address text a block-shaped _Init found through words 0 and 4 of its block.
std::string LastIpText();

// Makes the program's driver look-up find the fake libraries: "all" holds complete
// libraries of every kind, "missing_<Entry>" ones that lack that entry point.
void UseFakeDrivers(const std::string& variant = "all");

// For the fake libraries themselves.
namespace driver {
void Record(Call call);
uint32_t InitResult(uint32_t* handle);
uint32_t SetConfigResult();
uint32_t DoneResult(uint32_t* handle);
Reply NextReply(const std::vector<uint32_t>& frame);
std::string ErrorText(uint32_t code);
void SetLastIpText(std::string text);
} // namespace driver

} // namespace fake
