#pragma once
// A crash of the program or of the plugin inside it ends the process with a
// status of its own and a line on standard error saying what was caught,
// never with a status another outcome uses (under wine an unhandled page
// fault would end with 5 and a stack overflow with 0).

#include <functional>

namespace simulator {

// Installs the handlers: on Linux for SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGABRT on a stack of their own, on Windows an unhandled-exception filter
// with stack kept in reserve for it; both also for std::terminate.
void ExitOnCrash(const char* program, int status);

// Runs the work and gives its status. On Windows it runs on a thread of its
// own, and a thread that ends without finishing ends the process with the
// crash status too.
int RunGuarded(const std::function<int()>& work);

}  // namespace simulator
