// Interrupts of a run: SIGINT and SIGTERM remove the temporary files being written and end the
// process with 128 plus the signal's number (130, 143); files already renamed into place stay.
#pragma once

#include <string>

namespace corvane::tool {

// Installs the handlers for SIGINT and SIGTERM. Call once, before any file is written.
void installInterruptHandlers();

// Creates a file exclusively from the mkstemps template `path` (its last `suffixLength`
// characters follow the six X's, which are replaced) and records it, so that an interrupt
// arriving at any moment finds the file recorded once it exists. Returns the descriptor, or -1
// with errno set; `slot` receives the record's slot, or -1 when every slot is taken or the path
// is too long to record (the file is then not removed by an interrupt). Thread-safe.
int createTemporary(std::string& path, int suffixLength, int& slot) noexcept;

// Stops recording the slot (-1 does nothing). Call after the file was renamed or removed.
void forgetTemporary(int slot) noexcept;

} // namespace corvane::tool
