// Whether this test program is the Windows build (run under Wine), for the
// rows of a table where the two systems differ on purpose.
#pragma once

namespace pindlewick::testing {

#ifdef _WIN32
inline constexpr bool kOnWindows = true;
#else
inline constexpr bool kOnWindows = false;
#endif

}  // namespace pindlewick::testing
