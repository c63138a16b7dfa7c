// A long book for benchmarks and the CLI: the corpus novels cut into chapters of about 3000
// code units at line ends, repeated until the book reaches the wanted size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellam::knowledge::testkit {

struct Chapter {
  std::u16string title;
  std::u16string text;
};

std::u16string fromUtf8(std::string_view text);
std::string toUtf8(std::u16string_view text);

// Chapters from the .txt files of `dir` (sorted by name) totalling at least `units` code units;
// empty when the folder holds no text.
std::vector<Chapter> loadBook(const std::string& dir, std::size_t units);

// The corpus folder: $VELLAM_CORPUS_DIR, else ../shared/corpus or /work/shared/corpus.
std::string corpusDir();

}  // namespace vellam::knowledge::testkit
