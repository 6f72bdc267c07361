/*
 * Converts the exception in flight into one OFX status by rethrowing it and letting the order of
 * the catch clauses pick the reply. Failed renders and refused setting changes are also reported
 * to the user on the way, as far as the message suite allows.
 */
#include "shell/failure.h"

#include <cstring>
#include <exception>
#include <new>

#include "engine/cancelled.h"
#include "shell/status_error.h"
#include "shell/suites.h"

namespace corvane::shell {

namespace {

bool is(const char* action, const char* name) {
    return std::strcmp(action, name) == 0;
}

} // namespace

OfxStatus failureStatus(const char* action, OfxImageEffectHandle handle) noexcept {
    const bool changedAction = is(action, "OfxActionInstanceChanged");
    try {
        // A bare throw with no exception in flight ends in std::terminate, so a caller's catch
        // block must still be active here.
        throw;
    } catch (corvane::Cancelled const&) {
        return kOfxStatOK;
    } catch (StatusError const& e) {
        if (changedAction && handle && messages && messages->message)
            messages->message(handle, "OfxMessageWarning", "talvik.corvane.settings",
                              "The host refused this settings update (status %d).", e.status);
        return e.status;
    } catch (std::bad_alloc const&) {
        // std::bad_alloc derives from std::exception, so its clause has to stand before the
        // general one; after it, the reply would be 1 instead of 8.
        return kOfxStatErrMemory;
    } catch (std::exception const& e) {
        // The text goes through "%s" so that a percent sign in it is not read as a format
        // directive.
        if (handle && messages) {
            if (is(action, "OfxImageEffectActionRender") && messages->setPersistentMessage)
                messages->setPersistentMessage(handle, "OfxMessageError", "talvik.corvane.render",
                                               "%s", e.what());
            else if (changedAction && messages->message)
                messages->message(handle, "OfxMessageWarning", "talvik.corvane.settings", "%s",
                                  e.what());
        }
        return kOfxStatFailed;
    } catch (...) {
        return kOfxStatErrFatal;
    }
}

} // namespace corvane::shell
