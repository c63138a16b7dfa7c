/*
 * Converts between UTF-8 and UTF-16 and builds a long test book from the corpus text files.
 * loadBook reads every .txt file in name order through fromUtf8. It then cuts the texts into
 * chapters ending at line breaks and cycles over them until the requested size is reached.
 * corpusDir supplies the folder it is usually given.
 */
#include "book.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vellam::knowledge::testkit {

std::u16string fromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  // The lead byte decides the length, and continuation bytes supply their low six bits. E.g. C3 A9
  // gives (0x03 << 6) | 0x29 = 0xE9. An unrecognised lead byte, or a sequence cut off by the end,
  // yields U+FFFD and consumes one byte.
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xfffd;
    std::size_t n = 1;
    if (c < 0x80) cp = c;
    else if ((c >> 5) == 6 && i + 1 < s.size()) cp = ((c & 0x1fu) << 6) | (s[i + 1] & 0x3f), n = 2;
    else if ((c >> 4) == 14 && i + 2 < s.size()) cp = ((c & 0x0fu) << 12) | ((s[i + 1] & 0x3f) << 6) | (s[i + 2] & 0x3f), n = 3;
    else if ((c >> 3) == 30 && i + 3 < s.size())
      cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3f) << 12) | ((s[i + 2] & 0x3f) << 6) | (s[i + 3] & 0x3f), n = 4;
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  // A leading byte-order mark is dropped after decoding.
  if (!out.empty() && out[0] == 0xfeff) out.erase(0, 1);
  return out;
}

std::string toUtf8(std::u16string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // Only a proper high-low pair is combined; a lone surrogate is written as a three-byte
    // sequence.
    if (cp >= 0xd800 && cp <= 0xdbff && i + 1 < s.size() && s[i + 1] >= 0xdc00 && s[i + 1] <= 0xdfff)
      cp = 0x10000 + ((cp - 0xd800) << 10) + (s[++i] - 0xdc00);
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
      out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
  }
  return out;
}

std::vector<Chapter> loadBook(const std::string& dir, std::size_t units) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  // The error_code form makes a missing folder yield no files instead of throwing.
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".txt") files.push_back(e.path());
  // Sorting fixes the chapter order whatever order the directory listing gives.
  std::sort(files.begin(), files.end());
  std::vector<std::u16string> texts;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::u16string t = fromUtf8(ss.str());
    if (!t.empty()) texts.push_back(std::move(t));
  }
  std::vector<Chapter> book;
  // Without this return, the outer loop would never add to total and would never end.
  if (texts.empty()) return book;
  std::size_t total = 0;
  constexpr std::size_t kChapter = 3000;
  // Each round repeats the texts from the start until at least units code units are cut, so the
  // last chapter may overshoot. A units of 0 gives an empty book.
  for (std::size_t round = 0; total < units; ++round) {
    for (const auto& text : texts) {
      for (std::size_t at = 0; at < text.size() && total < units;) {
        std::size_t end = std::min(text.size(), at + kChapter);
        // A chapter runs at least 3000 units and then on to the next newline, inclusive, or to the
        // end of the text. E.g. in a text of 7000 units with a newline at 3010, the first chapter
        // is units 0–3010.
        const std::size_t nl = text.find(u'\n', end);
        end = nl == std::u16string::npos ? text.size() : std::min(text.size(), nl + 1);
        Chapter c;
        // Titles number the chapters across the whole book, including repeats.
        c.title = fromUtf8("第" + std::to_string(book.size() + 1) + "章");
        c.text = text.substr(at, end - at);
        total += c.text.size();
        book.push_back(std::move(c));
        at = end;
      }
      if (total >= units) break;
    }
  }
  return book;
}

std::string corpusDir() {
  if (const char* env = std::getenv("VELLAM_CORPUS_DIR"); env && *env) return env;
  // Relative candidates are resolved against the working directory. The last path is returned even
  // when it does not exist.
  for (const char* candidate : {"../shared/corpus", "../../shared/corpus", "/work/shared/corpus"})
    if (std::filesystem::exists(candidate)) return candidate;
  return "/work/shared/corpus";
}

}  // namespace vellam::knowledge::testkit
