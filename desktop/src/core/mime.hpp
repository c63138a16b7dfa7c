#pragma once
// Content types of the page files by file extension.
#include <string>
#include <string_view>

namespace vellam {

// E.g. "app.wasm" -> "application/wasm", "a.js" -> "text/javascript; charset=utf-8";
// unknown extensions give "application/octet-stream". Extensions compare case-insensitively.
std::string mimeTypeFor(std::string_view path);

}  // namespace vellam
