#include "tools/run.h"

#include <exception>
#include <ostream>

#include "tools/image_io.h"
#include "tools/options.h"
#include "tools/session.h"

#ifndef CORVANE_VERSION
#define CORVANE_VERSION "unknown"
#endif

namespace corvane::tool {

int runCommandLine(std::vector<std::string> const& args, std::ostream& out, std::ostream& err) {
    Options options;
    try {
        options = parseOptions(args);
    } catch (UsageError const& e) {
        err << "corvane-render: " << e.what() << "\n";
        return 2;
    }
    try {
        switch (options.command) {
        case Command::help:
            out << usageText();
            return 0;
        case Command::version:
            out << "corvane-render " << CORVANE_VERSION << "\n";
            return 0;
        case Command::listParams: {
            Session session(findBundle(options.bundle), options.host);
            out << describeParams(session.params());
            return 0;
        }
        case Command::demo:
        case Command::render:
            err << "corvane-render: not available yet\n";
            return 1;
        }
    } catch (std::invalid_argument const& e) {
        err << "corvane-render: " << e.what() << "\n";
        return 2;
    } catch (std::exception const& e) {
        err << "corvane-render: " << e.what() << "\n";
        return 1;
    }
    return 1;
}

} // namespace corvane::tool
