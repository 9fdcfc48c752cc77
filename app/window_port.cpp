/*
 * Finds the form names of the edit boxes, labels and bar in the shared control table, so traces
 * use the layout's names.
 */
#include "app/window_port.h"

#include "app/window_layout.h"

namespace pindlewick {

std::string_view controlName(EditBox box) { return phraseUtf8(kControls[controlIndex(box)].name); }

std::string_view controlName(Label label) { return phraseUtf8(kControls[controlIndex(label)].name); }

const std::string_view kProgressBarName = phraseUtf8(kControls[kProgressBarIndex].name);

}  // namespace pindlewick
