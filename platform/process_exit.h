#pragma once

namespace varnix::platform {

// Ends the process from any thread: standard output and error are flushed,
// and no static destructor runs while other threads are still alive.
[[noreturn]] void exitProcess(int code);

}  // namespace varnix::platform
