#pragma once
// Relative paths the page names inside a folder the writer granted: "项目/正文部分/第1章.txt".
// Every segment must be non-empty, not "." or "..", valid UTF-8 without '/', '\' or NUL, and at
// most 255 bytes; the path is then resolved segment by segment without following links (see
// granted_folder.hpp), so it always stays inside the folder.
#include <string>
#include <string_view>
#include <vector>

namespace vellam {

inline constexpr std::size_t kMaxSegmentBytes = 255;
inline constexpr std::size_t kMaxSegments = 16;

// The refusal (Chinese) of one name segment, empty when it is acceptable.
std::string segmentProblem(std::string_view segment);

struct SegmentSplit {
  std::vector<std::string> segments;
  std::string error;
  bool ok() const { return error.empty(); }
};

// Splits a '/'-separated relative path and checks each segment; a leading '/' is refused.
SegmentSplit splitRelativePath(std::string_view path);

}  // namespace vellam
