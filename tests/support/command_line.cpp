/*
 * Runs a program through the shell with its output sent to files in a scratch folder, then reads
 * those files back; it also splits JSON Lines files into objects and hashes files with the
 * project's SHA-256.
 */
#include "tests/support/command_line.h"

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "download/sha256.h"

namespace pindlewick::testing {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // std::getline drops each newline and still yields a last line that lacks one; empty text gives
  // no lines.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace

CliRun runProgram(const std::string& program, const TempDir& scratch,
                  const std::vector<std::string>& arguments, const std::string& prefix) {
  std::string command = prefix + " " + program;
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  const std::filesystem::path out = scratch.path() / "stdout", err = scratch.path() / "stderr";
  const int status = std::system((command + " >" + out.string() + " 2>" + err.string()).c_str());
  // A shell that ends by a signal gives -1 as exit status; stdout comes back split into lines,
  // stderr whole.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, linesOf(readFile(out)), readFile(err)};
}

std::vector<nlohmann::json> readJsonLines(const std::filesystem::path& file) {
  std::vector<nlohmann::json> objects;
  for (const std::string& line : linesOf(readFile(file))) objects.push_back(nlohmann::json::parse(line));
  return objects;
}

std::string sha256OfFile(const std::filesystem::path& file) {
  Sha256 digest;
  digest.update(readFile(file));
  return digest.finishHex();
}

}  // namespace pindlewick::testing
