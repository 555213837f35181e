/*
 * The contract between the program and every interface driver library.
 *
 * A driver library for an interface kind is "lib<PREFIX>.so" and exports seven entry
 * points named <PREFIX>_Version, _Init, _SetConfig, _GetConfig, _Send, _Done and
 * _Error, with C linkage. Every argument and result is an unsigned 32-bit word; a
 * "place" is the address of one such word. Result 0 is success; any other result is a
 * status code of the driver (1 to 99) that its _Error turns into text.
 *
 * Prefixes and call shapes by interface kind:
 *
 *   kind  prefix     _Init shape          _SetConfig / _Send shape
 *   0     RCOM738    dx_init_word_fn      QLink-2
 *   1     RPCI738    dx_init_word_fn      QLink-2
 *   2     RPCI1738   dx_init_none_fn      QLink-2
 *   3     RUSB1738   dx_init_none_fn      QLink-2
 *   4     RDX1738    dx_init_block_fn     QLink-2
 *   5     RMCOM738   dx_init_word_fn      Modbus
 *   6     RPCI1739U  dx_init_block_fn     QLink-2
 *
 * Two optional entry points, <PREFIX>_SetTrace (dx_set_trace_fn, below), which reports
 * the bytes on the wire, and <PREFIX>_SetTimeout (dx_set_timeout_fn), which changes an
 * open line's reply time-out. The program looks them up and uses them when they are
 * there; a library without them is served exactly as before: the seven entry points
 * stay the contract.
 *
 * Text buffers hold 1024 words, one character per word: the Windows-1250 code of the
 * character in the low 8 bits. A text ends at the first zero word after word 0.
 */
#ifndef DX_DRIVER_ABI_H
#define DX_DRIVER_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DX_WORD_BUFFER_WORDS 1024u /* a text or raw reply buffer */
#define DX_PARAM_BLOCK_WORDS 16u   /* the parameter block of a block-taking _Init */
#define DX_QLINK_REQUEST_WORDS 8u  /* address, command, object, D0 to D4 */
#define DX_MODBUS_REQUEST_WORDS 12u

/*
 * The parameter block of the LAN converter (kind 4):
 *   word 0  low 32 bits of the address of the IP address text
 *   word 1  UDP port
 *   word 2  UDP time-out in ms
 *   word 3  IP version (4)
 *   word 4  high 32 bits of the address of the IP address text
 * The text is zero-terminated 8-bit characters, valid during the call to _Init (the
 * driver copies what it keeps). A pointer does not fit one 32-bit word on a 64-bit
 * system, so its upper half travels in word 4, which the block leaves unused otherwise.
 * The PCI-1739U card (kind 6) takes the EUART controller index 0 to 3 in word 3.
 */
#define DX_LAN_IP_TEXT_LOW 0u
#define DX_LAN_UDP_PORT 1u
#define DX_LAN_UDP_TIMEOUT 2u
#define DX_LAN_IP_VERSION 3u
#define DX_LAN_IP_TEXT_HIGH 4u
#define DX_PCIU_EUART_INDEX 3u

/* Puts the address of the IP text into words 0 and 4 of a LAN parameter block. */
static inline void dx_lan_set_ip_text(uint32_t* block, const char* text) {
    const uint64_t address = (uint64_t)(uintptr_t)text;
    block[DX_LAN_IP_TEXT_LOW] = (uint32_t)(address & 0xFFFFFFFFu);
    block[DX_LAN_IP_TEXT_HIGH] = (uint32_t)(address >> 32);
}

/* The IP text a LAN parameter block refers to, or NULL when it refers to none. */
static inline const char* dx_lan_ip_text(const uint32_t* block) {
    const uint64_t address =
        (uint64_t)block[DX_LAN_IP_TEXT_LOW] | ((uint64_t)block[DX_LAN_IP_TEXT_HIGH] << 32);
    return (const char*)(uintptr_t)address;
}

/* Never called; present so that a library can be told apart from a stranger. */
typedef uint32_t (*dx_version_fn)(void);

/* Opens the line; writes the new non-zero handle into *handle on success. */
typedef uint32_t (*dx_init_word_fn)(uint32_t* handle, uint32_t param0);
typedef uint32_t (*dx_init_none_fn)(uint32_t* handle);
typedef uint32_t (*dx_init_block_fn)(uint32_t* handle, const uint32_t* block16);

/* Line set-up: speed in Bd, time value (the reply time-out in ms), the fixed value 2,
 * and for Modbus the parity code: 0 none, 1 even, 2 odd. */
typedef uint32_t (*dx_setconfig_fn)(uint32_t handle, uint32_t speed, uint32_t time_ms,
                                    uint32_t fixed);
typedef uint32_t (*dx_setconfig_parity_fn)(uint32_t handle, uint32_t speed, uint32_t time_ms,
                                           uint32_t fixed, uint32_t parity);

/* Never called; reports the line set-up last given. */
typedef uint32_t (*dx_getconfig_fn)(uint32_t handle, uint32_t* speed, uint32_t* time_ms,
                                    uint32_t* fixed);

/* QLink-2 exchange: 8 request words in; reply data bytes D1 to D4 into response words
 * 0 to 3, D0 into *d0 and the module's status into *status. */
typedef uint32_t (*dx_send_fn)(uint32_t handle, const uint32_t* request, uint32_t* response,
                               uint32_t* d0, uint32_t* status);

/* Modbus exchange: `count` request words (a function 69 request without its CRC) in;
 * the reply without its CRC into raw, one byte per word: 0 address, 1 function, 2 and 3
 * the number n of data words from word 8 on (high byte first), 4 address, 5 command,
 * 6 the module's status, 7 D0, 8 to 7 + n the data (D1 to D4). The module's status
 * also goes into *status; *spare may be written and is not read. */
typedef uint32_t (*dx_send_modbus_fn)(uint32_t handle, const uint32_t* request, uint32_t count,
                                      uint32_t* raw, uint32_t* spare, uint32_t* status);

/* Closes the line; may change *handle. */
typedef uint32_t (*dx_done_fn)(uint32_t* handle);

/* Writes the text of a status code into a 1024-word buffer. */
typedef uint32_t (*dx_error_fn)(uint32_t code, uint32_t* buffer);

/*
 * Optional: the bytes on the wire, as the driver sends and receives them.
 *
 * <PREFIX>_SetTrace(fn, context) makes the library call fn for every piece of bytes it
 * writes to or reads from any of its lines, from then on; fn NULL stops it. It gives 0.
 * fn runs on the thread of the _Send that moves the bytes, inside that call, and must
 * return quickly without calling into the library. Its arguments:
 *   handle     the line's handle (as _Init gave it)
 *   direction  DX_TRACE_SENT: bytes written to the line (the request frame, CRC included)
 *              DX_TRACE_RECEIVED: bytes read from the line, whatever they are (the reply,
 *                damaged or foreign frames, noise, an echo of the request, a late reply)
 *              DX_TRACE_DROPPED: bytes read away unseen before the request went out
 *                (left-overs of an earlier exchange: a late reply, say)
 *   bytes, count  the bytes; valid during the call only
 *   time_ns    when they were moved: CLOCK_MONOTONIC in nanoseconds
 * A _SetTrace call waits for a call of the previous fn in progress, so that its context
 * may be freed once _SetTrace returns.
 */
#define DX_TRACE_SENT 0u
#define DX_TRACE_RECEIVED 1u
#define DX_TRACE_DROPPED 2u

typedef void (*dx_trace_fn)(void* context, uint32_t handle, uint32_t direction,
                            const uint8_t* bytes, uint32_t count, uint64_t time_ns);
typedef uint32_t (*dx_set_trace_fn)(dx_trace_fn fn, void* context);

/*
 * Optional: <PREFIX>_SetTimeout(handle, time_ms) sets the reply time-out of an open line,
 * 1 to 65535 ms, and nothing else; the line stays open and keeps what is on its way (a
 * LAN converter's socket keeps a late datagram). For every kind, the LAN converter's too,
 * whose _SetConfig leaves the time-out of its parameter block as it is. It gives 0, or
 * a status code for a bad handle or a time-out out of range (the old one stays).
 */
typedef uint32_t (*dx_set_timeout_fn)(uint32_t handle, uint32_t time_ms);

#ifdef __cplusplus
}
#endif

#endif /* DX_DRIVER_ABI_H */
