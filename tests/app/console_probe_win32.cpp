// Runs a program in this console and writes the console's output code page
// before and after it, and its exit code, into a file, as "BEFORE AFTER EXIT":
//
//   console_probe RESULT_FILE PROGRAM [ARGUMENTS...]
//
// tests/app/cli_under_wine.py runs the command line through it and ends the
// command line with Ctrl-C meanwhile; the probe itself stays.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

BOOL WINAPI stay(DWORD) { return TRUE; }

// Arguments with a space are quoted; the test passes none that ends in a
// backslash or holds a quote.
std::wstring commandLineOf(int argc, wchar_t* argv[]) {
  std::wstring line;
  for (int i = 2; i < argc; ++i) {
    const std::wstring argument = argv[i];
    if (!line.empty()) line += L' ';
    line += argument.find(L' ') == std::wstring::npos ? argument : L'"' + argument + L'"';
  }
  return line;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc < 3) return 2;
  ::SetConsoleCtrlHandler(stay, TRUE);  // not inherited: the program still ends on Ctrl-C
  const UINT before = ::GetConsoleOutputCP();
  std::wstring line = commandLineOf(argc, argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    return 3;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  std::FILE* result = ::_wfopen(argv[1], L"w");
  if (result == nullptr) return 4;
  std::fprintf(result, "%u %u %lu\n", before, ::GetConsoleOutputCP(), exitCode);
  return std::fclose(result) == 0 ? 0 : 4;
}
