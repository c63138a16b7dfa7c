#pragma once
// Answers requests for page files under the application's origin, from the pack built into
// the executable or, for development, from a folder on disk. Every answer, 404 included,
// carries the content type to send; the caller adds the security policy.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/page_pack.hpp"

namespace vellam {

struct PageResponse {
  int status = 200;
  std::string mime;
  std::string body;
};

class PageSource {
 public:
  virtual ~PageSource() = default;
  // `path` is the decoded URL path without its leading '/'; "" and "dir/" mean index.html.
  PageResponse fetch(std::string_view path) const;

 protected:
  virtual std::optional<std::string> read(const std::string& path) const = 0;
};

class PackedPages final : public PageSource {
 public:
  explicit PackedPages(PagePack pack) : pack_(std::move(pack)) {}

 protected:
  std::optional<std::string> read(const std::string& path) const override;

 private:
  PagePack pack_;
};

class FolderPages final : public PageSource {
 public:
  explicit FolderPages(std::filesystem::path root) : root_(std::move(root)) {}

 protected:
  std::optional<std::string> read(const std::string& path) const override;

 private:
  std::filesystem::path root_;
};

// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& path);

}  // namespace vellam
