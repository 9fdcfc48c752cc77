// Windows takes a path past 260 characters only in its extended-length form
// ("\\?\C:\...", "\\?\UNC\server\share\..."), and then resolves nothing in
// it: this makes that form. A deep folder plus a long title is past the limit.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pindlewick {

// The extended-length form of a full Windows path ("C:\..." or
// "\\server\share\...", with "\" or "/"). It does what the system does to a
// path in the usual form: separators become "\" and repeats fold, "." and ".."
// are resolved (never above the drive or the share), and each name loses its
// trailing dots and spaces. A path already in that form, or of no such shape
// (a relative one, a device "\\.\COM1"), comes back as it is. Pure, so it is
// tested on every platform.
std::wstring extendedLengthPath(std::wstring_view fullPath);

// The name the system is given for path: made absolute from the current
// folder, then in the extended-length form (Windows only: long_path_win32.cpp).
std::wstring systemPathOf(const std::filesystem::path& path);

}  // namespace pindlewick
