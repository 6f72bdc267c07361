// The program behind corvane-render: parses the command line and runs the command it names.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace corvane::tool {

// Runs one command line (the arguments after the program name), printing results to `out` and
// progress and errors to `err`. Returns the exit status: 0 on success, 1 when rendering or
// reading fails, 2 for a command line that cannot be run. Never throws.
int runCommandLine(std::vector<std::string> const& args, std::ostream& out, std::ostream& err);

} // namespace corvane::tool
