// The command line itself (main.cpp), which the platform's entry point calls
// (entry_posix.cpp, entry_win32.cpp).
#pragma once

#include <string>
#include <vector>

namespace pindlewick {

// What the platform's entry point knows of how the program was started.
struct Invocation {
  std::vector<std::string> arguments;  // without the program's name, UTF-8
  // stderr is a terminal that draws "\r" and "\033[K", so the live progress
  // row can be shown there.
  bool stderrIsTerminal = false;
  // The Windows C runtime split the command line (see folderMeantOnWindows).
  bool splitByWindowsRuntime = false;
};

// The exit statuses of every command: all done (or already complete), a part
// or the login failed, a usage error (nothing was asked).
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs the command line and returns the exit status.
int runCommandLine(const Invocation& invocation);

}  // namespace pindlewick
