// A serial driver library (RCOM738's entry points) that misbehaves in one way per
// build: MISBEHAVE_CRASH_INIT dies in _Init, MISBEHAVE_HANG_INIT never returns from
// _Init, MISBEHAVE_LONG_TEXT opens a line but fills the whole text buffer of _Error
// without a terminating zero.
#include <csignal>
#include <cstdint>
#include <unistd.h>

#include "dx_driver_abi.h"

#define MB_EXPORT extern "C" __attribute__((visibility("default")))

MB_EXPORT uint32_t RCOM738_Version(void) {
    return 0x0300;
}

MB_EXPORT uint32_t RCOM738_Init(uint32_t* handle, uint32_t) {
#if defined(MISBEHAVE_CRASH_INIT)
    // As a fault in the library would end: the process gets SIGSEGV.
    std::raise(SIGSEGV);
#elif defined(MISBEHAVE_HANG_INIT)
    for (;;)
        ::pause();
#endif
    *handle = 1;
    return 0;
}

MB_EXPORT uint32_t RCOM738_SetConfig(uint32_t, uint32_t, uint32_t, uint32_t) {
    return 0;
}

MB_EXPORT uint32_t RCOM738_GetConfig(uint32_t, uint32_t*, uint32_t*, uint32_t*) {
    return 0;
}

MB_EXPORT uint32_t RCOM738_Send(uint32_t, const uint32_t*, uint32_t* response, uint32_t* d0,
                                uint32_t* status) {
    for (int i = 0; i < 4; ++i)
        response[i] = 0;
    *d0 = 0;
    *status = 40;
    return 40;
}

MB_EXPORT uint32_t RCOM738_Done(uint32_t* handle) {
    *handle = 0;
    return 0;
}

MB_EXPORT uint32_t RCOM738_Error(uint32_t, uint32_t* buffer) {
    // Every word of the buffer the program hands over, and not one zero among them.
    for (uint32_t i = 0; i < DX_WORD_BUFFER_WORDS; ++i)
        buffer[i] = 'a' + i % 26;
    return 0;
}
