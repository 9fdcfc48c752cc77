#include "app/cli/manifest.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "text/codepage.h"

namespace pindlewick {
namespace {

// In the order the usage text lists the keys.
using Json = nlohmann::ordered_json;

Json orNull(const std::string& value) { return value.empty() ? Json(nullptr) : Json(value); }

std::string outcomeOf(const PartResult& result) {
  if (result.outcome == PartOutcome::downloaded) return "downloaded";
  if (result.outcome == PartOutcome::alreadyComplete) return "already-complete";
  return "failed: " + gbkToUtf8(result.failure);
}

// One part's line, without its line break; null where a value is unknown.
// Only the media link's host, never the link: its query may carry a signature.
std::string manifestLine(const PartReport& report) {
  const PartResult& result = report.result;
  const bool stored = result.succeeded();
  const Json line = {
      {"part", report.part},
      {"title", result.title ? Json(*result.title) : Json(nullptr)},
      {"file", orNull(result.fileName)},
      {"outcome", outcomeOf(result)},
      {"bytes", stored ? Json(result.bytes) : Json(nullptr)},
      {"sha256", stored ? orNull(result.sha256) : Json(nullptr)},
      {"quality", result.quality > 0 ? Json(result.quality) : Json(nullptr)},
      {"host", orNull(result.host)},
      {"seconds", report.seconds},
  };
  // A title is the source's; a byte that is no UTF-8 must not cost the line.
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::optional<Manifest> Manifest::open(const std::string& path) {
  std::ofstream file(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
  if (!file) return std::nullopt;
  return Manifest(std::move(file));
}

void Manifest::write(const PartReport& report) {
  file_ << manifestLine(report) << '\n';
  file_.flush();
}

}  // namespace pindlewick
