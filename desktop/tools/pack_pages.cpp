// Packs every file under a folder into the page pack built into the host executable.
// Usage: vellam_pack_pages <folder> <pack file>
// The pack file is rewritten only when its content changes, so unchanged pages cost no relink.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "core/page_pack.hpp"
#include "core/page_source.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " <folder> <pack file>\n";
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path packPath = argv[2];

  std::vector<vellam::PackInput> files;
  std::error_code ec;
  // A missing folder is not an error: the pack is still written, holding no files.
  if (fs::is_directory(root, ec)) {
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      auto bytes = vellam::readFileBytes(it->path());
      if (!bytes) {
        std::cerr << "cannot read " << it->path() << "\n";
        return 1;
      }
      // Names are stored relative to the folder with forward slashes, so they do not depend on
      // where the folder sits or on the platform's separator.
      files.push_back({fs::relative(it->path(), root).generic_string(), *std::move(bytes)});
    }
    // ec can be set by the iterator's construction or by any increment, and either stops the loop;
    // a partial listing then fails the tool instead of packing only some pages.
    if (ec) {
      std::cerr << "cannot list " << root << ": " << ec.message() << "\n";
      return 1;
    }
  } else {
    std::cerr << "warning: page folder " << root << " does not exist; the host is built without pages\n";
  }
  // Sorting by path keeps the input order independent of the order in which the directory lists
  // its files.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });

  const std::string pack = vellam::writePack(files);
  // A pack that is absent or unreadable counts as changed.
  if (auto existing = vellam::readFileBytes(packPath); existing && *existing == pack) return 0;
  // Writing a sibling temporary file and renaming it means a failed write leaves the old pack in
  // place rather than a truncated one; the inner block closes the stream before the rename.
  const fs::path temp = packPath.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(pack.data(), static_cast<std::streamsize>(pack.size()));
    if (!out) {
      std::cerr << "cannot write " << temp << "\n";
      return 1;
    }
  }
  fs::rename(temp, packPath, ec);
  if (ec) {
    std::cerr << "cannot write " << packPath << ": " << ec.message() << "\n";
    return 1;
  }
  std::cout << "packed " << files.size() << " page files into " << packPath << "\n";
  return 0;
}
