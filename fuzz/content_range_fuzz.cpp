// parseContentRange on arbitrary field values: whatever it accepts is a range
// a download may trust, and it reads back the same when spelled again.
#include <string>

#include "download/content_range.h"
#include "fuzz/fuzz_support.h"

namespace pindlewick::fuzz {
namespace {

std::string spelled(const ContentRange& range) {
  const std::string span =
      range.span ? std::to_string(range.span->first) + "-" + std::to_string(range.span->last) : "*";
  return "bytes " + span + "/" + (range.total ? std::to_string(*range.total) : "*");
}

void check(std::string_view value) {
  const std::optional<ContentRange> range = parseContentRange(value);
  if (!range) return;
  require(range->span || range->total, "a range says something");
  if (range->span) {
    require(0 <= range->span->first && range->span->first <= range->span->last, "the span is in order");
    require(!range->total || range->span->last < *range->total, "the span lies within the total");
  }
  require(!range->total || *range->total >= 0, "the total is not negative");
  const std::optional<ContentRange> again = parseContentRange(spelled(*range));
  require(again && spelled(*again) == spelled(*range), "the range reads back as spelled");
}

}  // namespace
}  // namespace pindlewick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pindlewick::fuzz::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
