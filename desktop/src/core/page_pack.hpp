#pragma once
// The pack of built-in page files: every file zlib-compressed on its own, found by its path.
//
// Layout (integers little-endian):
//   "VLPK" u32 version=1, u32 count,
//   count x { u32 path_len, path (UTF-8, '/'-separated, relative), u32 size, u32 stored_size,
//             u64 offset into the data area },
//   data area: the compressed files.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellam {

struct PackInput {
  std::string path;
  std::string bytes;
};

// Builds a pack; paths must be unique.
std::string writePack(const std::vector<PackInput>& files);

class PagePack {
 public:
  // nullopt when the data is not a well-formed pack.
  static std::optional<PagePack> open(std::span<const std::uint8_t> data);

  // The file's original bytes; nullopt when missing or damaged.
  std::optional<std::string> read(std::string_view path) const;
  std::vector<std::string> paths() const;

 private:
  struct Entry {
    std::uint32_t size = 0;
    std::uint32_t storedSize = 0;
    std::uint64_t offset = 0;
  };
  std::span<const std::uint8_t> dataArea_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace vellam
