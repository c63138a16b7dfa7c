#pragma once
// Native file and folder pickers. They block until the user answers, so callers run them on a
// worker thread; nullopt means the user cancelled.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vellam {

struct FileFilter {
  std::string name;                   // e.g. "图片"
  std::vector<std::string> patterns;  // e.g. {"*.png", "*.jpg"}
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual std::optional<std::filesystem::path> pickFolder(const std::string& title, const std::string& parentLabel) = 0;
  virtual std::optional<std::filesystem::path> pickFile(const std::string& title,
                                                        const std::vector<FileFilter>& filters,
                                                        const std::string& parentLabel) = 0;
};

}  // namespace vellam
