/*
 * Loads a kind's interface driver library, resolves its entry points into the process-wide
 * DriverApi, and opens, configures and closes its line. BindDriver must come first:
 * SetDriverConfig, SetDriverTimeout, ReleaseDriver and the transaction code use only the entries
 * it fills, and ReleaseDriver or UnloadDriver empties the table again. The bound driver's _Error
 * describes status codes below 100, while the layer's own codes get their texts here. BufferToText
 * and TextToBuffer move text between UTF-8 and Windows-1250 bytes held one per word.
 */
#include "Rxxx738.h"

#include "Cp1250.h"
#include "DriverApi.h"
#include "EnglishStatusText.h"
#include "InterfaceKinds.h"
#include "Language.h"
#include "LibraryLoader.h"
#include "LineLabels.h"
#include "WireCapture.h"

namespace dx {
namespace {

// Text takes words 0 to 99. TextToBuffer leaves word 0 zero and writes from word 1, and
// BufferToText skips a zero in word 0, so it reads either layout.
constexpr size_t kTextWords = 100;

// Looks up one entry point; counts a miss so that the library can be refused.
template <typename Fn>
Fn Entry(void* library, const KindInfo& info, const char* suffix, bool& missing) {
    // missing only ever turns true, so one check after all lookups refuses a library that lacks
    // any of them.
    void* address = FindSymbol(library, std::string(info.prefix) + suffix);
    if (!address) missing = true;
    return reinterpret_cast<Fn>(address);
}

bool FillEntries(DriverApi& api, const KindInfo& info) {
    bool missing = false;
    void* lib = api.Library;
    api.Version = Entry<dx_version_fn>(lib, info, "_Version", missing);
    // _Init and _Send are looked up untyped because their type depends on the kind: the init shape
    // for _Init, the protocol for _Send.
    void* init = FindSymbol(lib, std::string(info.prefix) + "_Init");
    missing = missing || !init;
    api.SetConfig = Entry<dx_setconfig_fn>(lib, info, "_SetConfig", missing);
    api.GetConfig = Entry<dx_getconfig_fn>(lib, info, "_GetConfig", missing);
    void* send = FindSymbol(lib, std::string(info.prefix) + "_Send");
    missing = missing || !send;
    api.Done = Entry<dx_done_fn>(lib, info, "_Done", missing);
    api.Error = Entry<dx_error_fn>(lib, info, "_Error", missing);
    // The required entries are _Version, _Init, _SetConfig, _GetConfig, _Send, _Done and _Error;
    // no typed _Init or _Send pointer is set unless all of them were found.
    if (missing) return false;
    // The optional entry points: a library without them works as ever.
    api.SetTrace =
        reinterpret_cast<dx_set_trace_fn>(FindSymbol(lib, std::string(info.prefix) + "_SetTrace"));
    api.SetTimeout = reinterpret_cast<dx_set_timeout_fn>(
        FindSymbol(lib, std::string(info.prefix) + "_SetTimeout"));

    switch (info.init) {
    case InitShape::HandleAndWord:
        api.InitWord = reinterpret_cast<dx_init_word_fn>(init);
        break;
    case InitShape::HandleOnly:
        api.InitNone = reinterpret_cast<dx_init_none_fn>(init);
        break;
    case InitShape::HandleAndBlock:
        api.InitBlock = reinterpret_cast<dx_init_block_fn>(init);
        break;
    }
    // A Modbus library's _SetConfig also takes the parity, so it is kept only as SetConfigParity
    // and SetConfig is cleared; SetDriverConfig then cannot call it with the wrong arguments.
    if (info.protocol == Protocol::Modbus) {
        api.SetConfigParity =
            reinterpret_cast<dx_setconfig_parity_fn>(reinterpret_cast<void*>(api.SetConfig));
        api.SetConfig = nullptr;
        api.SendModbus = reinterpret_cast<dx_send_modbus_fn>(send);
    } else {
        api.Send = reinterpret_cast<dx_send_fn>(send);
    }
    return true;
}

uint32_t CallInit(const DriverApi& api, const KindInfo& info, uint32_t& handle,
                  TParamBlock& block) {
    switch (info.init) {
    case InitShape::HandleAndWord:
        return api.InitWord(&handle, block[0]);
    case InitShape::HandleOnly:
        return api.InitNone(&handle);
    case InitShape::HandleAndBlock:
        return api.InitBlock(&handle, block.data());
    }
    // Reached only for an InitShape value outside the three handled ones.
    return kStatusNoDriver;
}

// The texts of the codes the communication layer gives itself.
std::string_view OwnText(uint32_t code) {
    // Each base covers one code per kind, so kinds 0 to 6 give 100 to 106 and 110 to 116. A
    // trailing space marks a text that StatusText completes with the library's name.
    if (code >= kStatusLoadFailed && code < kStatusLoadFailed + kInterfaceKindCount)
        return "chyba inicializace knihovny ";
    if (code >= kStatusBadLibrary && code < kStatusBadLibrary + kInterfaceKindCount)
        return "chybná knihovna ";
    if (code == kStatusBadReplyLength) return "chybná délka odpovědi modulu";
    return "neznámý chybový kód";
}

} // namespace

uint32_t BindDriver(unsigned kind, uint32_t& handle, const TParamBlock& block) {
    TParamBlock copy = block;
    DriverApi& api = GlobalDriverApi();
    // Entries are cleared before anything can fail, so a failed bind leaves no entry point of an
    // earlier library callable; an unknown kind returns 10 before the earlier library is unloaded.
    api.ClearEntries();
    const KindInfo* info = FindKind(kind);
    if (!info) return kStatusNoDriver;

    // A library still loaded from an earlier bind (one whose _Init failed) goes now.
    UnloadLibrary(api.Library);
    api.Library = LoadLibraryFile(LibraryFileName(*info));
    // For kind 3, a library that cannot be loaded gives 103.
    if (!api.Library) return kStatusLoadFailed + kind;
    if (!FillEntries(api, *info)) {
        // UnloadDriver also clears the entries FillEntries had already set.
        UnloadDriver();
        return kStatusBadLibrary + kind;
    }
    StartWireTrace(api);
    // The library stays loaded whatever _Init gives, so that its _Error can still
    // describe the failure.
    const uint32_t status = CallInit(api, *info, handle, copy);
    // The line is noted under the caller's block, not the copy that _Init received.
    if (status == 0) NoteLineOpened(kind, handle, block);
    return status;
}

uint32_t SetDriverConfig(unsigned kind, uint32_t handle, uint32_t speed, uint32_t time,
                         uint32_t fixed, uint32_t parity) {
    const DriverApi& api = GlobalDriverApi();
    const KindInfo* info = FindKind(kind);
    if (!info) return kStatusNoDriver;
    // The status stays 10 when the entry for the kind's protocol is absent; the line's settings
    // are noted only on success.
    uint32_t status = kStatusNoDriver;
    if (info->protocol == Protocol::Modbus) {
        if (api.SetConfigParity) status = api.SetConfigParity(handle, speed, time, fixed, parity);
    } else if (api.SetConfig) {
        status = api.SetConfig(handle, speed, time, fixed);
    }
    if (status == 0) NoteLineSettings(kind, handle, speed, parity);
    return status;
}

uint32_t SetDriverTimeout(uint32_t handle, uint32_t time) {
    const DriverApi& api = GlobalDriverApi();
    if (!api.SetTimeout) return kStatusNoDriver;
    return api.SetTimeout(handle, time);
}

uint32_t ReleaseDriver(unsigned kind, uint32_t& handle) {
    DriverApi& api = GlobalDriverApi();
    // An invalid kind or a missing _Done gives 10 without unloading anything.
    if (!IsValidKind(kind) || !api.Done) return kStatusNoDriver;
    const uint32_t result = api.Done(&handle);
    // The library is unloaded whatever _Done returns; handle goes by reference, so _Done can
    // change it.
    UnloadDriver();
    return result;
}

void UnloadDriver() {
    DriverApi& api = GlobalDriverApi();
    // Tracing stops while the entry points are still set; then the table is emptied and Library
    // set to null, so a later bind has no library to unload again.
    StopWireTrace(api);
    api.ClearEntries();
    UnloadLibrary(api.Library);
    api.Library = nullptr;
}

void StatusText(unsigned kind, uint32_t code, TWordBuffer& buffer) {
    // Codes below 100 need the bound driver; without one the buffer keeps what it had.
    if (code < kStatusLoadFailed) {
        const DriverApi& api = GlobalDriverApi();
        if (IsValidKind(kind) && api.Error) api.Error(code, buffer.data());
        return;
    }
    std::string text(OwnText(code));
    // For 113 the text ends in a space and gets the name of kind 113 % 10, which is 3. For 120 the
    // text has no trailing space and stays as it is.
    const bool namesLibrary = text.back() == ' ';
    if (namesLibrary) text += FindKind(code % 10)->windowsName;
    TextToBuffer(text, buffer);
}

std::string StatusMessage(unsigned kind, uint32_t code) {
    // The buffer starts zeroed, so an unbound driver yields an empty text.
    TWordBuffer buffer{};
    StatusText(kind, code, buffer);
    std::string text = BufferToText(buffer);
    // The English text is chosen by the code, with the Czech text handed along.
    return InEnglish() ? EnglishStatusText(code, text) : text;
}

std::string BufferToText(const TWordBuffer& buffer) {
    std::string bytes;
    // At most 100 words are read, and only each word's low byte counts: words 0, 'O', 'K', 0 give
    // "OK".
    for (size_t i = 0; i < kTextWords; ++i) {
        const uint32_t word = buffer[i];
        if (word == 0) {
            if (i == 0) continue;
            break;
        }
        bytes += static_cast<char>(word & 0xFF);
    }
    return Cp1250ToUtf8(bytes);
}

void TextToBuffer(std::string_view utf8, TWordBuffer& buffer) {
    std::fill_n(buffer.begin(), kTextWords, 0u);
    const std::string bytes = Utf8ToCp1250(utf8);
    // At most 99 converted bytes fit after word 0. The cast to uint8_t keeps bytes from 128 up as
    // 128 to 255, rather than sign-extending them into large words.
    for (size_t i = 0; i < bytes.size() && i < kTextWords - 1; ++i)
        buffer[i + 1] = static_cast<uint8_t>(bytes[i]);
}

} // namespace dx
