// partFileName, storableFileName and BatchNames on arbitrary titles: every
// name fits with ".part" behind it, holds nothing a file system refuses or
// that hides how it reads, and is stable when made storable again.
#include <string>

#include "fuzz/fuzz_support.h"
#include "site/file_name.h"
#include "text/file_name.h"
#include "text/reserved_characters.h"

namespace pindlewick::fuzz {
namespace {

void checkName(const std::string& name) {
  require(fileNameLength(name + std::string(kPartSuffix)) <= kLongestStoredName, "a name fits with .part");
  require(storableCharacters(name) == name, "a name holds only storable characters");
  require(storableFileName(name) == name, "a storable name stays as it is");
  require(name.find_first_of("/\\:*?\"<>|") == std::string::npos, "no reserved character is left");
}

}  // namespace
}  // namespace pindlewick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pindlewick::fuzz;
  FuzzedDataProvider input(data, size);
  const int number = input.ConsumeIntegral<int>();
  const int partCount = input.ConsumeIntegral<int>();
  const std::string videoTitle = input.ConsumeRandomLengthString(1024);
  const std::string partTitle = input.ConsumeRemainingBytesAsString();

  const std::string partName = pindlewick::site::partFileName(videoTitle, partTitle, number, partCount);
  checkName(partName);
  require(partName.ends_with(".mp4"), "a part's name keeps its extension");
  const std::string serviceName = pindlewick::storableFileName(partTitle);
  checkName(serviceName);

  pindlewick::BatchNames names;
  const std::string first = names.claim("1", partTitle);
  const std::string second = names.claim("2", partTitle);
  checkName(second);
  require(first == serviceName && second != first, "a second part with the same name gets another");
  require(names.claim("1", videoTitle) == first, "a part asked for again keeps its name");
  return 0;
}
