/*
 * Drives a merge of files on disk. Each input is opened as a byte source and read into a track,
 * video first, then the optional audio, and planOutput lays out the result. writeOutput writes the
 * planned head, then copies each chunk in plan order from its track's source into the .part file,
 * which is renamed to the output at the end. Failures raised through fail() are caught at
 * checkStream and remux and returned as a RemuxFailure.
 */
#include "media/remux.h"

#include <algorithm>
#include <vector>

#include "download/local_file.h"
#include "media/fragmented_track.h"
#include "media/mp4_writer.h"

namespace pindlewick {
namespace {

using media::fail;
using Kind = RemuxFailure::Kind;

// 1 MiB; a larger chunk is copied in several blocks.
constexpr std::size_t kCopyBlock = 1 << 20;

// An input file, read at any offset through the local file (long paths on
// Windows). Details name the input's role, not its path: a path that the
// ANSI code page cannot spell would not convert to a narrow string.
class FileSource final : public media::ByteSource {
 public:
  FileSource(const std::filesystem::path& path, const std::string& role)
      : file_(LocalFile::open(path, LocalFile::Mode::read)), size_(entryAt(path).size), role_(role) {
    if (!file_.isOpen()) fail(Kind::unreadable, "cannot open the " + role_);
  }
  std::uint64_t size() const override { return static_cast<std::uint64_t>(size_); }
  void read(std::uint64_t offset, char* data, std::size_t size) override {
    if (!file_.seek(static_cast<std::int64_t>(offset))) fail(Kind::unreadable, "cannot seek in the " + role_);
    // A read may return fewer bytes than asked; a read of 0 bytes fails rather than looping
    // forever.
    while (size > 0) {
      const std::optional<std::size_t> got = file_.read(data, size);
      if (!got || *got == 0) fail(Kind::unreadable, "the " + role_ + " cannot be read to its end");
      data += *got;
      size -= *got;
    }
  }

 private:
  LocalFile file_;
  std::int64_t size_;
  std::string role_;
};

void writeOrFail(LocalFile& file, const char* data, std::size_t size) {
  if (!file.write(data, size)) fail(Kind::unwritable, "cannot write the merged file");
}

void writeOutput(const media::OutputPlan& plan, const std::vector<FileSource*>& sources,
                 const std::filesystem::path& path, const RemuxProgress& progress) {
  LocalFile file = LocalFile::open(path, LocalFile::Mode::rewrite);
  if (!file.isOpen()) fail(Kind::unwritable, "cannot create the merged file");
  writeOrFail(file, plan.head.data(), plan.head.size());
  std::uint64_t written = plan.head.size();
  std::vector<char> block(kCopyBlock);
  for (const media::Chunk& chunk : plan.chunks) {
    for (std::uint64_t done = 0; done < chunk.size;) {
      const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), chunk.size - done));
      // sources is indexed like tracks, so a chunk's track number picks its input.
      sources[chunk.track]->read(chunk.inputOffset + done, block.data(), size);
      writeOrFail(file, block.data(), size);
      done += size;
      written += size;
      // written starts at the head's size, so the last report equals plan.totalSize; a false reply
      // raises cancelled, after which remux removes the .part.
      if (progress && !progress(static_cast<std::int64_t>(written), static_cast<std::int64_t>(plan.totalSize))) {
        fail(Kind::cancelled, "the merge was cancelled");
      }
    }
  }
  if (!file.close()) fail(Kind::unwritable, "cannot finish writing the merged file");
}

void merge(const RemuxInputs& inputs, const std::filesystem::path& output, const std::filesystem::path& part,
           const RemuxProgress& progress, const RemuxSettings& settings) {
  FileSource video(inputs.video, "video");
  std::vector<FileSource*> sources{&video};
  std::vector<media::Track> tracks{media::readFragmentedTrack(video)};
  // The optional keeps the audio source alive for the whole merge, so the pointer stored in
  // sources stays valid.
  std::optional<FileSource> audio;
  if (inputs.audio) {
    sources.push_back(&audio.emplace(*inputs.audio, "audio"));
    tracks.push_back(media::readFragmentedTrack(*audio));
  }
  writeOutput(media::planOutput(tracks, settings.largeFileLimit), sources, part, progress);
  // Reached only after the part file is complete and closed.
  if (!replaceFile(part, output)) fail(Kind::unwritable, "cannot put the merged file in place");
}

}  // namespace

std::optional<RemuxFailure> checkStream(const std::filesystem::path& stream) {
  try {
    FileSource source(stream, "stream");
    media::readFragmentedTrack(source);
    return std::nullopt;
  } catch (const media::MediaFault& fault) {
    return RemuxFailure{fault.kind, fault.detail};
  }
}

std::optional<RemuxFailure> remux(const RemuxInputs& inputs, const std::filesystem::path& output,
                                  const RemuxProgress& progress, const RemuxSettings& settings) {
  std::filesystem::path part = output;
  // The suffix is added to the file name: movie.mp4 becomes movie.mp4.part.
  part += ".part";
  try {
    merge(inputs, output, part, progress, settings);
    return std::nullopt;
  } catch (const media::MediaFault& fault) {
    // Only MediaFault is caught here; the part is removed on every such failure, cancellation
    // included.
    removeFile(part);
    return RemuxFailure{fault.kind, fault.detail};
  }
}

}  // namespace pindlewick
