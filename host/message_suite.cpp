// The message suite: messages attach to effects (the only handles this host accepts for them)
// and are formatted and kept by the owning host.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/effect.h"
#include "host/enter.h"
#include "host/host.h"
#include "host/suites.h"

namespace corvane::host {

namespace {

// Runs vsnprintf twice, first without a buffer to learn the length, then into a string of that
// size. A null format, an empty result or a formatting error gives an empty string.
std::string format(const char* fmt, va_list args) {
    if (!fmt) return {};
    va_list copy;
    // vsnprintf uses up the list it is given, so the measuring pass works on a copy and leaves
    // args for the second pass.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (size <= 0) return {};
    // The length excludes the terminating zero that vsnprintf also writes: the text 50% measures
    // 3, needs 4 bytes and is cut back to 3.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), fmt, args);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

OfxStatus message(void* handle, const char* type, const char* id, const char* fmt, ...) {
    OfxStatus status = kOfxStatOK;
    Effect* e = enter<Effect>("message", handle, id, status);
    if (!e) return status;
    va_list args;
    va_start(args, fmt);
    std::string text = format(fmt, args);
    va_end(args);
    // A null type or id is passed on as an empty string.
    e->owner().post(Message{handle, type ? type : "", id ? id : "", std::move(text)});
    return kOfxStatOK;
}

OfxStatus setPersistentMessage(void* handle, const char* type, const char* id, const char* fmt,
                               ...) {
    OfxStatus status = kOfxStatOK;
    Effect* e = enter<Effect>("setPersistentMessage", handle, id, status);
    if (!e) return status;
    va_list args;
    va_start(args, fmt);
    std::string text = format(fmt, args);
    va_end(args);
    e->owner().setPersistent(Message{handle, type ? type : "", id ? id : "", std::move(text)});
    return kOfxStatOK;
}

OfxStatus clearPersistentMessage(void* handle) {
    OfxStatus status = kOfxStatOK;
    Effect* e = enter<Effect>("clearPersistentMessage", handle, nullptr, status);
    if (!e) return status;
    // Clears by handle, the same value setPersistentMessage puts into its Message.
    e->owner().clearPersistent(handle);
    return kOfxStatOK;
}

} // namespace

const OfxMessageSuiteV2 messageSuite = {
    .message = message,
    .setPersistentMessage = setPersistentMessage,
    .clearPersistentMessage = clearPersistentMessage,
};

} // namespace corvane::host
