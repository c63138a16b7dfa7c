#pragma once
// Collecting the manuscript files of a folder for the import: .txt, .md and .docx files (any
// letter case) from the folder and its sub-folders at any depth, depth first in name order.
// Links are followed, but a folder is never walked twice, so link cycles end. A whole novel is
// one file of several megabytes, so a file may hold up to 32 MiB; once the files taken reach
// 64 MiB together, the rest are only named. A file over either limit is returned with its name and
// size and no bytes, marked skipped, so the page lists it instead of dropping it unseen.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vellam::import_folder {

inline constexpr std::uintmax_t kMaxFileBytes = 32 * 1024 * 1024;
inline constexpr std::uintmax_t kMaxTotalBytes = 64 * 1024 * 1024;

struct PickedFile {
  std::string name;         // the file's own name (valid UTF-8)
  std::string dataBase64;   // its bytes; empty when skipped
  std::uintmax_t size = 0;  // its size in bytes
  bool skipped = false;     // over a limit: named, not read
};

struct CollectResult {
  std::vector<PickedFile> files;
  std::string error;  // Chinese failure text; set when nothing could be returned
  bool ok() const { return error.empty(); }
};

// Whether a file name is admitted by its ending (.txt, .md, .docx; ".doc" is not).
bool isImportableName(std::string_view name);

// The admitted files under `folder`; an error when a folder cannot be listed, a file cannot be
// read, or nothing usable was found.
CollectResult collectFolderFiles(const std::filesystem::path& folder);

}  // namespace vellam::import_folder
