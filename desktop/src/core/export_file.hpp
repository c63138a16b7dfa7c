#pragma once
// Writing an exported file (a project file, or chapter text) into a folder the writer chose.
//
// The name is made safe first (no separators, reserved or control characters, never "." or
// ".."); the bytes are written to a temporary file beside the target and renamed over it, so a
// failed write never destroys an earlier file of the same name.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vellam::export_project {

inline constexpr std::string_view kDefaultFileName = "未命名作品.vellam";

// What one kind of exported file may be called and how its failures read.
struct ExportKind {
  std::string_view defaultName;                 // replaces an empty name; empty: such a name is refused
  std::vector<std::string_view> extensions;     // accepted endings, lower case, any letter case given; empty: any
  std::string_view failurePrefix;               // put before the system's error text
};

// Project files: any name, the default for an empty one.
const ExportKind& projectFileKind();
// Chapter text exports: a ".txt" or ".zip" name is required.
const ExportKind& chapterTextKind();
// The whole book: a ".docx", ".epub", ".pdf" or ".txt" name is required.
const ExportKind& bookKind();

// `"*/:<>?\|` and control characters (U+0000..U+001F, U+007F..U+009F) become '_', white space is
// trimmed at both ends; an empty result, "." or ".." gives the default name.
std::string safeFileName(std::string_view requested);

struct NameResult {
  std::string name;   // a single safe name segment when ok
  std::string error;  // Chinese refusal otherwise
  bool ok() const { return error.empty(); }
};

// safeFileName with the kind's default name and accepted endings.
NameResult exportFileName(std::string_view requested, const ExportKind& kind);

struct WriteResult {
  std::filesystem::path path;  // the written file when ok
  std::string error;           // Chinese failure text otherwise
  bool ok() const { return error.empty(); }
};

// Decodes `dataBase64` and writes it to `folder` / exportFileName(fileName), replacing an
// existing file. A refused name or a decoding failure writes nothing.
WriteResult saveExport(const std::filesystem::path& folder, std::string_view fileName, std::string_view dataBase64,
                       const ExportKind& kind = projectFileKind());

}  // namespace vellam::export_project
