// The page's view of the knowledge index: texts arrive as JavaScript strings (UTF-16 code units),
// slot lists as arrays or typed arrays, and scores go out as a fresh Float64Array.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>

#include "knowledge/index.hpp"
#include "knowledge/text.hpp"

using emscripten::val;
using vellam::knowledge::KnowledgeIndex;

namespace {

std::vector<int> slotList(const val& list) {
  if (list.isNull() || list.isUndefined()) return {};
  return emscripten::convertJSArrayToNumberVector<int>(list);
}

void put(KnowledgeIndex& index, int slot, const std::u16string& title, const std::u16string& text) {
  index.put(slot, title, text);
}

val score(const KnowledgeIndex& index, const std::u16string& question, const std::u16string& tokens, val slots) {
  const std::vector<double> s = index.score(question, vellam::knowledge::splitTokens(tokens), slotList(slots));
  return val::global("Float64Array").new_(emscripten::typed_memory_view(s.size(), s.data()));
}

double textUnits(const KnowledgeIndex& index) { return static_cast<double>(index.textUnits()); }

// Text results go out as code units: a string result would pass through the UTF-16 decoder,
// which replaces lone surrogates.
val units(const std::u16string& s) {
  return val::global("Uint16Array").new_(emscripten::typed_memory_view(s.size(), reinterpret_cast<const std::uint16_t*>(s.data())));
}
val lowerCase(const std::u16string& text) { return units(vellam::knowledge::lowerCase(text)); }
val stripSpace(const std::u16string& text) { return units(vellam::knowledge::stripSpace(text)); }

}  // namespace

EMSCRIPTEN_BINDINGS(vellam_knowledge) {
  emscripten::class_<KnowledgeIndex>("KnowledgeIndex")
      .constructor<>()
      .function("put", &put)
      .function("remove", &KnowledgeIndex::remove)
      .function("clear", &KnowledgeIndex::clear)
      .function("has", &KnowledgeIndex::has)
      .function("slotCount", &KnowledgeIndex::slotCount)
      .function("textUnits", &textUnits)
      .function("score", &score);
  emscripten::function("lowerCase", &lowerCase);
  emscripten::function("stripSpace", &stripSpace);
}
