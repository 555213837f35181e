// The entry points a driver library exports, under its prefix, forwarding to the
// shared code in drivers/core. Only these are visible outside the library (the rest
// is built with hidden visibility). Each library's file adds its own _Init, whose
// shape depends on the kind, and checks every entry against the ABI's types.
#pragma once

#include <type_traits>

#include "EntryPoints.h"
#include "dx_driver_abi.h"

#define DX_EXPORT extern "C" __attribute__((visibility("default")))

// _Version, _GetConfig, _Done and _Error: the same for every kind; and the optional
// _SetTrace, which reports the bytes on the wire, and _SetTimeout, which changes an open
// line's reply time-out alone.
#define DX_COMMON_ENTRIES(P)                                                                       \
    DX_EXPORT uint32_t P##_Version(void) {                                                         \
        return dxdrv::entry::Version();                                                            \
    }                                                                                              \
    DX_EXPORT uint32_t P##_GetConfig(uint32_t handle, uint32_t* speed, uint32_t* time_ms,          \
                                     uint32_t* fixed) {                                            \
        return dxdrv::entry::GetConfig(handle, speed, time_ms, fixed);                             \
    }                                                                                              \
    DX_EXPORT uint32_t P##_Done(uint32_t* handle) {                                                \
        return dxdrv::entry::Done(handle);                                                         \
    }                                                                                              \
    DX_EXPORT uint32_t P##_Error(uint32_t code, uint32_t* buffer) {                                \
        return dxdrv::entry::Error(code, buffer);                                                  \
    }                                                                                              \
    DX_EXPORT uint32_t P##_SetTrace(dx_trace_fn fn, void* context) {                               \
        return dxdrv::entry::SetTrace(fn, context);                                                \
    }                                                                                              \
    DX_EXPORT uint32_t P##_SetTimeout(uint32_t handle, uint32_t time_ms) {                         \
        return dxdrv::entry::SetTimeout(handle, time_ms);                                          \
    }                                                                                              \
    static_assert(std::is_same_v<decltype(&P##_SetTimeout), dx_set_timeout_fn>);                   \
    static_assert(std::is_same_v<decltype(&P##_SetTrace), dx_set_trace_fn>);                       \
    static_assert(std::is_same_v<decltype(&P##_Version), dx_version_fn>);                          \
    static_assert(std::is_same_v<decltype(&P##_GetConfig), dx_getconfig_fn>);                      \
    static_assert(std::is_same_v<decltype(&P##_Done), dx_done_fn>);                                \
    static_assert(std::is_same_v<decltype(&P##_Error), dx_error_fn>)

// A QLink-2 kind: _SetConfig without parity and the 8-word _Send.
#define DX_QLINK_ENTRIES(P)                                                                        \
    DX_COMMON_ENTRIES(P);                                                                          \
    DX_EXPORT uint32_t P##_SetConfig(uint32_t handle, uint32_t speed, uint32_t time_ms,            \
                                     uint32_t fixed) {                                             \
        return dxdrv::entry::SetConfig(handle, speed, time_ms, fixed, 0);                          \
    }                                                                                              \
    DX_EXPORT uint32_t P##_Send(uint32_t handle, const uint32_t* request, uint32_t* response,      \
                                uint32_t* d0, uint32_t* status) {                                  \
        return dxdrv::entry::Send(handle, request, response, d0, status);                          \
    }                                                                                              \
    static_assert(std::is_same_v<decltype(&P##_SetConfig), dx_setconfig_fn>);                      \
    static_assert(std::is_same_v<decltype(&P##_Send), dx_send_fn>)

// The Modbus kind: _SetConfig with the parity code and the raw-reply _Send.
#define DX_MODBUS_ENTRIES(P)                                                                       \
    DX_COMMON_ENTRIES(P);                                                                          \
    DX_EXPORT uint32_t P##_SetConfig(uint32_t handle, uint32_t speed, uint32_t time_ms,            \
                                     uint32_t fixed, uint32_t parity) {                            \
        return dxdrv::entry::SetConfig(handle, speed, time_ms, fixed, parity);                     \
    }                                                                                              \
    DX_EXPORT uint32_t P##_Send(uint32_t handle, const uint32_t* request, uint32_t count,          \
                                uint32_t* raw, uint32_t* spare, uint32_t* status) {                \
        return dxdrv::entry::SendModbus(handle, request, count, raw, spare, status);               \
    }                                                                                              \
    static_assert(std::is_same_v<decltype(&P##_SetConfig), dx_setconfig_parity_fn>);               \
    static_assert(std::is_same_v<decltype(&P##_Send), dx_send_modbus_fn>)
