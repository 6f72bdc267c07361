// corvane-render: renders image files through the Talvik Corvane OFX bundle.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/address_space.h"
#include "tools/interrupts.h"
#include "tools/process_memory.h"
#include "tools/run.h"

int main(int argc, char** argv) {
    corvane::tool::keepFrameBuffers();
    if (corvane::tool::limitedAddressSpace()) corvane::tool::shareAllocatorHeaps();
    // The handlers go in before the command line runs, so that a signal during the run finds them
    // in place.
    corvane::tool::installInterruptHandlers();
    // Leaves out the program's name; with argc 1 the list is empty.
    std::vector<std::string> args(argv + 1, argv + argc);
    return corvane::tool::runCommandLine(args, std::cout, std::cerr);
}
