#pragma once
// Writing an exported project file into a folder the writer chose.
//
// The name is made safe first (no separators, reserved or control characters, never "." or
// ".."); the bytes are written to a temporary file beside the target and renamed over it, so a
// failed write never destroys an earlier file of the same name.
#include <filesystem>
#include <string>
#include <string_view>

namespace vellam::export_project {

inline constexpr std::string_view kDefaultFileName = "未命名作品.vellam";

// `"*/:<>?\|` and control characters (U+0000..U+001F, U+007F..U+009F) become '_', white space is
// trimmed at both ends; an empty result, "." or ".." gives the default name.
std::string safeFileName(std::string_view requested);

struct WriteResult {
  std::filesystem::path path;  // the written file when ok
  std::string error;           // Chinese failure text otherwise
  bool ok() const { return error.empty(); }
};

// Decodes `dataBase64` and writes it to `folder` / safeFileName(fileName), replacing an
// existing file. A decoding failure writes nothing.
WriteResult saveExport(const std::filesystem::path& folder, std::string_view fileName, std::string_view dataBase64);

}  // namespace vellam::export_project
