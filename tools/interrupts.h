// Interrupts of a run: SIGINT, SIGTERM and SIGHUP remove the temporary files being written and
// end the process with 128 plus the signal's number (130, 143, 129); files already renamed into
// place stay. SIGPIPE is ignored, so a closed output stream never ends a run, and SIGXFSZ, so a
// file size limit fails the write instead. A library that calls exit() while a file is being
// written leaves no temporary file either.
#pragma once

#include <string>

namespace corvane::tool {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP, ignores SIGPIPE and SIGXFSZ and removes
// recorded temporaries at exit(). Call once, before any file is written.
void installInterruptHandlers();

// Creates a private temporary folder from the mkdtemp template `folder` (ending in six X's,
// which are replaced) for the file `name` to be written in, and records both, so that an
// interrupt arriving at any moment finds them recorded once the folder exists. The handler
// removes the file and then the folder, again until the folder is gone, so a writer still
// running on another thread cannot leave the file behind. Returns false with errno set when the
// folder cannot be made. `slot` receives the record's slot, or -1 when every slot is taken or
// the paths are too long to record (an interrupt then leaves them). Thread-safe.
bool createTemporaryFolder(std::string& folder, std::string const& name, int& slot) noexcept;

// Stops recording the slot (-1 does nothing). Call after the file was renamed or removed.
void forgetTemporary(int slot) noexcept;

} // namespace corvane::tool
