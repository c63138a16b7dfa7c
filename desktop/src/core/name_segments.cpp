/*
 * Checks single path segments and splits a relative path into segments that have each passed the
 * check. The checks run in a fixed order, and the first failure's Chinese text is returned.
 */
#include "core/name_segments.hpp"

#include "core/utf8_text.hpp"

namespace vellam {

std::string segmentProblem(std::string_view segment) {
  if (segment.empty()) return "文件名不能为空";
  if (segment == "." || segment == "..") return "文件名不能是 . 或 ..";
  // The limit counts bytes, not characters: 85 three-byte characters (255 bytes) pass and 86 are
  // refused.
  if (segment.size() > kMaxSegmentBytes) return "文件名过长（超过 255 字节）";
  for (const char c : segment) {
    if (c == '/' || c == '\\') return "文件名不能包含路径分隔符";
    // A NUL inside the view would cut the name short once it is passed to a C call as a string.
    if (c == '\0') return "文件名不能包含空字符";
  }
  if (!isValidUtf8(segment)) return "文件名不是有效的 UTF-8 文本";
  return {};
}

SegmentSplit splitRelativePath(std::string_view path) {
  SegmentSplit out;
  if (path.empty()) return {{}, "路径不能为空"};
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    // A leading '/', a doubled "//" or a trailing '/' each produce an empty segment, which
    // segmentProblem refuses.
    const std::string_view segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (std::string problem = segmentProblem(segment); !problem.empty()) return {{}, problem};
    out.segments.emplace_back(segment);
    // The depth is checked after appending, so 16 segments pass and a 17th is refused.
    if (out.segments.size() > kMaxSegments) return {{}, "路径层级过深"};
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

}  // namespace vellam
