// The text of a failure for lack of memory, with what the address-space limit allows.
#pragma once

#include <exception>
#include <string>

namespace corvane::tool {

// `e.what()`, except for std::bad_alloc ("out of memory") and a thread that could not start
// (std::system_error with EAGAIN), which are said as such. When the process's address space is
// limited, these and the texts that report them (bad_alloc, EAGAIN's text, the plug-in's
// kOfxStatErrMemory) end with the limit and what to change.
std::string failureText(std::exception const& e);

} // namespace corvane::tool
