/*
 * Builds the texts the window starts with and picks where parts are resolved from. The save
 * folder's text ends in a separator because each file name is appended to it as it stands.
 */
#include "app/initial_state.h"

#include <cstdlib>

#include "text/phrases.h"

#ifndef PINDLEWICK_SERVICE_BASE
#define PINDLEWICK_SERVICE_BASE ""
#endif

namespace pindlewick {
namespace {

std::string initialFolder() {
  const std::string name(phraseUtf8(Phrase::saveFolderName));
#ifdef _WIN32
  return "E:\\" + name + "\\";
#else
  // Without HOME the folder becomes "/" followed by the name, at the filesystem root.
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/" + name + "/";
#endif
}

}  // namespace

WindowState::Snapshot initialWindowState() {
  WindowState::Snapshot initial;
  initial.editBoxes = {"https://www.bilibili.com/video/BV1yA41147QJ", "1", "116", initialFolder()};
  initial.labels = {Text(phrase(Phrase::notStarted)), Text(phrase(Phrase::speedHeading)), ""};
  return initial;
}

PartSource partSourceFor(const std::optional<std::string>& serviceBase,
                         const std::optional<std::string>& siteBase) {
  // An explicitly given empty service base falls through to the site, just like the build's
  // default "" does. For example, serviceBase "" with siteBase unset gives the site kind with "".
  const std::string service = serviceBase.value_or(PINDLEWICK_SERVICE_BASE);
  if (!service.empty()) return {PartSource::Kind::parseService, service};
  return {PartSource::Kind::site, siteBase.value_or("")};
}

}  // namespace pindlewick
