// A driver library that talks to nobody: it records each call in the fake script and
// answers from it. Built once per interface kind (FAKE_PREFIX, FAKE_INIT_SHAPE,
// FAKE_MODBUS) and in variants that leave one entry point out (FAKE_OMIT_<Entry>).
#include <cstdint>
#include <string>
#include <vector>

#include "Cp1250.h"
#include "FakeScript.h"
#include "dx_driver_abi.h"

// Pasting goes through FAKE_CAT2 so that FAKE_PREFIX is expanded first; with prefix RCOM738,
// FAKE_ENTRY(_Init) becomes RCOM738_Init.
#define FAKE_CAT2(a, b) a##b
#define FAKE_CAT(a, b) FAKE_CAT2(a, b)
#define FAKE_ENTRY(suffix) FAKE_CAT(FAKE_PREFIX, suffix)
// Stringising in two steps makes kLibrary hold the prefix's value rather than the word
// FAKE_PREFIX.
#define FAKE_STR2(x) #x
#define FAKE_STR(x) FAKE_STR2(x)
// extern "C" keeps the names unmangled, and default visibility keeps them exported, so a look-up
// by symbol name finds them.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char* const kLibrary = FAKE_STR(FAKE_PREFIX);

// Each call is tagged with this library's prefix, so a test can tell which kind of library took
// it.
void Record(const char* entry, std::vector<uint32_t> args, std::vector<uint32_t> words = {}) {
    fake::driver::Record({kLibrary, entry, std::move(args), std::move(words)});
}

} // namespace

#ifndef FAKE_OMIT_Version
// Version records nothing and always reports 0x0300.
FAKE_EXPORT uint32_t FAKE_ENTRY(_Version)(void) {
    return 0x0300;
}
#endif

#ifndef FAKE_OMIT_Init
#if FAKE_INIT_SHAPE == 0
FAKE_EXPORT uint32_t FAKE_ENTRY(_Init)(uint32_t* handle, uint32_t param0) {
    Record("Init", {param0});
    return fake::driver::InitResult(handle);
}
#elif FAKE_INIT_SHAPE == 1
FAKE_EXPORT uint32_t FAKE_ENTRY(_Init)(uint32_t* handle) {
    Record("Init", {});
    return fake::driver::InitResult(handle);
}
#else
// The block must hold DX_PARAM_BLOCK_WORDS words, all of which are logged. A null from
// dx_lan_ip_text is stored as an empty text.
FAKE_EXPORT uint32_t FAKE_ENTRY(_Init)(uint32_t* handle, const uint32_t* block) {
    std::vector<uint32_t> words(block, block + DX_PARAM_BLOCK_WORDS);
    Record("Init", words);
    const char* text = dx_lan_ip_text(block);
    fake::driver::SetLastIpText(text ? text : "");
    return fake::driver::InitResult(handle);
}
#endif
#endif

#ifndef FAKE_OMIT_SetConfig
#if FAKE_MODBUS
FAKE_EXPORT uint32_t FAKE_ENTRY(_SetConfig)(uint32_t handle, uint32_t speed, uint32_t time,
                                            uint32_t fixed, uint32_t parity) {
    Record("SetConfig", {handle, speed, time, fixed, parity});
    return fake::driver::SetConfigResult();
}
#else
FAKE_EXPORT uint32_t FAKE_ENTRY(_SetConfig)(uint32_t handle, uint32_t speed, uint32_t time,
                                            uint32_t fixed) {
    Record("SetConfig", {handle, speed, time, fixed});
    return fake::driver::SetConfigResult();
}
#endif
#endif

#ifndef FAKE_OMIT_GetConfig
// The out-pointers are neither read nor written.
FAKE_EXPORT uint32_t FAKE_ENTRY(_GetConfig)(uint32_t, uint32_t*, uint32_t*, uint32_t*) {
    Record("GetConfig", {});
    return 0;
}
#endif

#ifndef FAKE_OMIT_Send
#if FAKE_MODBUS
// count must be at least 6 so that frame[0] and frame[1] exist. The first 4 request words are not
// part of the module frame that the responder sees.
FAKE_EXPORT uint32_t FAKE_ENTRY(_Send)(uint32_t handle, const uint32_t* request, uint32_t count,
                                       uint32_t* raw, uint32_t* spare, uint32_t* status) {
    std::vector<uint32_t> words(request, request + count);
    Record("Send", {handle, count}, words);
    const std::vector<uint32_t> frame(words.begin() + 4, words.end());
    const fake::Reply r = fake::driver::NextReply(frame);
    // The raw reply as the Modbus driver lays it out: address, function, length of the
    // data from word 8 on, address, command, status, D0, data.
    const uint32_t n = r.modbusLength >= 0 ? static_cast<uint32_t>(r.modbusLength) : 4;
    // With modbusLength at -1, n is 4 and words 2 and 3 hold 0 and 4; with 300 they hold 1 and 44.
    const uint32_t head[8] = {frame[0], 69,       n >> 8 & 0xFF, n & 0xFF,
                              frame[0], frame[1], r.status,      r.d0};
    // raw must have room for 12 words: 8 of head, then the 4 data bytes.
    for (uint32_t i = 0; i < 8; ++i)
        raw[i] = head[i];
    for (uint32_t i = 0; i < 4; ++i)
        raw[8 + i] = r.data[i];
    *spare = 0xDEAD;
    *status = r.status;
    return r.code;
}
#else
// The request is always read as DX_QLINK_REQUEST_WORDS words, the whole of which is the frame.
FAKE_EXPORT uint32_t FAKE_ENTRY(_Send)(uint32_t handle, const uint32_t* request, uint32_t* response,
                                       uint32_t* d0, uint32_t* status) {
    std::vector<uint32_t> words(request, request + DX_QLINK_REQUEST_WORDS);
    Record("Send", {handle}, words);
    const fake::Reply r = fake::driver::NextReply(words);
    for (int i = 0; i < 4; ++i)
        response[i] = r.data[i];
    *d0 = r.d0;
    *status = r.status;
    return r.code;
}
#endif
#endif

#ifndef FAKE_OMIT_Done
// The handle is logged before DoneResult overwrites it.
FAKE_EXPORT uint32_t FAKE_ENTRY(_Done)(uint32_t* handle) {
    Record("Done", {*handle});
    return fake::driver::DoneResult(handle);
}
#endif

#ifndef FAKE_OMIT_Error
// buffer needs at least 100 words: at most 99 characters, then the terminator. A 150-byte text
// fills words 0 to 98 and puts 0 in word 99.
FAKE_EXPORT uint32_t FAKE_ENTRY(_Error)(uint32_t code, uint32_t* buffer) {
    Record("Error", {code});
    // Written from word 0, one Windows-1250 character per word, zero-terminated.
    const std::string bytes = dx::Utf8ToCp1250(fake::driver::ErrorText(code));
    // After the conversion each character is one byte, so "ř" takes a single word rather than two.
    size_t i = 0;
    for (; i < bytes.size() && i < 99; ++i)
        buffer[i] = static_cast<uint8_t>(bytes[i]);
    buffer[i] = 0;
    return 0;
}
#endif
