// A resolver that hands out the same links for every part, for tests of what
// the pipeline does with them.
#pragma once

#include <string>
#include <utility>

#include "app/part_resolver.h"

namespace pindlewick::testing {

class FixedLinks : public PartResolver {
 public:
  explicit FixedLinks(PartLinks links) : links_(std::move(links)) {}
  PartResolution resolve(const std::string&, int) override { return links_; }

 private:
  PartLinks links_;
};

}  // namespace pindlewick::testing
