#pragma once
// Replacing a file atomically: the bytes go to a fresh temporary file beside the target, are
// synced, and the temporary file is renamed over the target, so readers see the old file or the
// new one, never a part. The permissions of a replaced regular file are kept.
#include <cstdint>
#include <string>
#include <string_view>

namespace vellam {

// Writes `bytes` to `name` inside the folder open as `dirFd`. `name` is a single segment. Returns
// the system's error text, empty on success.
std::string writeFileAtomically(int dirFd, const std::string& name, std::string_view bytes);

// The text of an errno value.
std::string systemErrorText(int code);

}  // namespace vellam
