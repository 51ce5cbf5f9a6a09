/*
 * Flushes the C++ streams, then all C output streams, because _exit writes out no buffers.
 */
#include "platform/process_exit.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace varnix::platform {

void exitProcess(int code) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(code);
}

}  // namespace varnix::platform
