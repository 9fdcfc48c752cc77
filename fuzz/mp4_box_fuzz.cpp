// The remuxer's box reader on arbitrary bytes taken as one input stream:
// it either refuses them with a failure value or reads a track whose every
// sample lies inside the input, and the output planned from that track
// accounts for every byte it will write.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "media/fragmented_track.h"
#include "media/mp4_writer.h"

namespace pindlewick::fuzz {
namespace {

class MemorySource final : public media::ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  void read(std::uint64_t offset, char* data, std::size_t size) override {
    require(offset <= bytes_.size() && size <= bytes_.size() - offset, "reads stay inside the input");
    std::memcpy(data, bytes_.data() + offset, size);
  }

 private:
  std::string_view bytes_;
};

void check(std::string_view bytes) {
  MemorySource source(bytes);
  try {
    const media::Track track = media::readFragmentedTrack(source);
    for (const media::Sample& sample : track.samples) {
      require(sample.offset + sample.size <= bytes.size(), "every sample lies inside the input");
    }
    // A low limit takes the 64-bit paths too.
    const media::OutputPlan plan = media::planOutput({track}, bytes.size() % 2 ? 1000 : std::uint64_t{1} << 32);
    std::uint64_t payload = 0, samples = 0;
    for (const media::Chunk& chunk : plan.chunks) {
      payload += chunk.size;
      samples += chunk.sampleCount;
    }
    require(samples == track.samples.size(), "every sample is in one chunk");
    require(plan.totalSize == plan.head.size() + payload, "the planned size is what is written");
  } catch (const media::MediaFault&) {
  }
}

}  // namespace
}  // namespace pindlewick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pindlewick::fuzz::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
