/*
 * Tests the pieces that serve the app's pages. mimeTypeFor maps a path's extension to a content
 * type. writePack builds a pack from path and byte pairs, and PagePack::open reads it back from a
 * byte span and checks it. PackedPages and FolderPages answer fetches with a status, type and
 * body, from a pack or from a folder. A pack is written first, then opened, then wrapped for
 * serving; a damaged pack either fails to open or refuses to serve the damaged file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/mime.hpp"
#include "core/page_pack.hpp"
#include "core/page_source.hpp"
#include "support/temp_dir.hpp"

namespace vellam {
namespace {

// Views the string's bytes without copying, so the span is valid only while that string lives.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Mime, TypesByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/app.JS", "text/javascript; charset=utf-8"},
      {"assets/worker.mjs", "text/javascript; charset=utf-8"},
      {"engine/kernel.wasm", "application/wasm"},
      {"assets/map-preset-default.webp", "image/webp"},
      {"fonts/fa-solid-900.woff2", "font/woff2"},
      {"a.dir/README", "application/octet-stream"},
      {"x.unknown", "application/octet-stream"},
  };
  // Matching ignores the extension's case ("app.JS"). A dot in a folder name does not count as an
  // extension. Unknown or missing extensions fall back to application/octet-stream.
  for (const auto& [path, type] : cases) EXPECT_EQ(mimeTypeFor(path), type) << path;
}

TEST(PagePack, RoundTripsEveryFile) {
  // Makes 70 000 bytes from the pattern i*7919 mod 251, zero bytes included. The pack must
  // therefore carry binary data and a file of more than 65 536 bytes, beside an empty file and a
  // non-ASCII path.
  std::string binary(70000, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7919 % 251);
  const std::vector<PackInput> files{
      {"index.html", "<!doctype html><title>栖文</title>"},
      {"assets/engine.wasm", binary},
      {"empty.txt", ""},
      {"legal/用户协议.html", "协议"},
  };
  const std::string data = writePack(files);
  const auto pack = PagePack::open(bytesOf(data));
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->paths().size(), files.size());
  for (const PackInput& f : files) EXPECT_EQ(pack->read(f.path), f.bytes) << f.path;
  EXPECT_EQ(pack->read("missing.html"), std::nullopt);
  // Two entries with the same path make writePack throw rather than keep either one.
  EXPECT_THROW(writePack({{"a", "1"}, {"a", "2"}}), std::invalid_argument);
}

TEST(PagePack, RejectsDamagedPacks) {
  const std::string data = writePack({{"index.html", std::string(1000, 'x')}});
  EXPECT_FALSE(PagePack::open(bytesOf("")));
  // Only the first four bytes are replaced, yet open must fail, so the opening bytes are checked.
  EXPECT_FALSE(PagePack::open(bytesOf("VLPX" + data.substr(4))));
  EXPECT_FALSE(PagePack::open(bytesOf(data.substr(0, 20))));               // index cut short
  EXPECT_FALSE(PagePack::open(bytesOf(data.substr(0, data.size() - 1))));  // data cut short

  std::string flipped = data;
  // Flips bits in a byte near the end, inside the file's content. The pack still opens, but read
  // refuses that file, so content is checked when it is read, not when the pack is opened.
  flipped[flipped.size() - 3] = static_cast<char>(flipped[flipped.size() - 3] ^ 0x55);
  const auto pack = PagePack::open(bytesOf(flipped));
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->read("index.html"), std::nullopt);  // damaged content is not served
}

TEST(PageSource, ServesIndexAndAnswers404) {
  const std::string data = writePack({{"index.html", "home"}, {"legal/index.html", "legal"}, {"a.wasm", "w"}});
  PackedPages pages(*PagePack::open(bytesOf(data)));
  const std::tuple<const char*, int, const char*, const char*> cases[] = {
      {"", 200, "text/html; charset=utf-8", "home"},
      {"legal/", 200, "text/html; charset=utf-8", "legal"},
      {"a.wasm", 200, "application/wasm", "w"},
  };
  // An empty path and a path ending in a slash are both served from the index.html inside that
  // folder, with the HTML type.
  for (const auto& [path, status, mime, body] : cases) {
    const PageResponse r = pages.fetch(path);
    EXPECT_EQ(r.status, status) << path;
    EXPECT_EQ(r.mime, mime) << path;
    EXPECT_EQ(r.body, body) << path;
  }
  EXPECT_EQ(pages.fetch("nope.js").status, 404);
  // A path climbing out with dot-dot is answered with 404 rather than resolved.
  EXPECT_EQ(pages.fetch("../index.html").status, 404);
}

// secret.txt lies beside the served dist folder, so the 404 for the dot-dot fetch shows that
// folder fetches do not leave dist.
TEST(PageSource, FolderPagesStayInTheirFolder) {
  const testing::TempDir tmp;
  const std::filesystem::path& base = tmp.path();
  std::filesystem::create_directories(base / "dist");
  std::ofstream(base / "dist" / "index.html") << "dev";
  std::ofstream(base / "secret.txt") << "secret";
  FolderPages pages(base / "dist");
  EXPECT_EQ(pages.fetch("").body, "dev");
  EXPECT_EQ(pages.fetch("../secret.txt").status, 404);
}

}  // namespace
}  // namespace vellam
