// The command line's account of a batch (--manifest FILE): one JSON object
// per line for each part as it ends (part, title, file, outcome, bytes,
// sha256, quality, host, seconds), written through at once, so a batch that
// is cut or killed keeps the lines of the parts that ended.
#pragma once

#include <fstream>
#include <optional>
#include <string>

#include "app/pipeline.h"

namespace pindlewick {

class Manifest {
 public:
  // The file at path (UTF-8), emptied; nullopt when it cannot be opened.
  static std::optional<Manifest> open(const std::string& path);

  void write(const PartReport& report);
  // Every line so far reached the file.
  bool whole() const { return !file_.fail(); }

 private:
  explicit Manifest(std::ofstream file) : file_(std::move(file)) {}
  std::ofstream file_;
};

}  // namespace pindlewick
