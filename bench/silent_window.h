// A window that draws nothing, for the benchmarks that time the pipeline's
// own work: the progress row is still computed for it, as for a real window.
#pragma once

#include <string>

#include "app/window_port.h"

namespace pindlewick::bench {

class SilentWindow : public WindowPort {
 public:
  std::string readEditBox(EditBox) override { return {}; }
  void setLabel(Label, TextView) override {}
  void setProgressBar(int) override {}
  void showMessage(TextView, TextView) override {}
};

}  // namespace pindlewick::bench
