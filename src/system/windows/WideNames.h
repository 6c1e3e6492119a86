#pragma once

#include <string>

namespace platform {

// A path in UTF-8 as the wide text the Win32 calls take.
std::wstring wideName(const std::string &path);

} // namespace platform
