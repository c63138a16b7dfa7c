// The page's view of the knowledge index. Entries arrive as JavaScript strings (UTF-16 code units).
//
// A question is the page's hot call, so it crosses without conversions: the scope (the slots to
// score, in the page's order) is set once per change of the page's entry list; the page writes the
// question and its tokens as code units into the index's input area (a Uint16Array over the
// module's memory) and reads the scores from a Float64Array over the index's score storage.
// Those views lapse when the memory grows (their length drops to 0) and the score view when the
// scope is set again; the page then asks for new ones.
//
// `score` (strings and a slot list in, a fresh Float64Array out) remains for one-off use.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>

#include "knowledge/index.hpp"
#include "knowledge/text.hpp"

using emscripten::val;
using vellam::knowledge::KnowledgeIndex;

namespace {

// The index with the page's input area.
class PageIndex : public KnowledgeIndex {
 public:
  std::u16string input;
};

std::vector<int> slotList(const val& list) {
  if (list.isNull() || list.isUndefined()) return {};
  return emscripten::convertJSArrayToNumberVector<int>(list);
}

void put(PageIndex& index, int slot, const std::u16string& title, const std::u16string& text) {
  index.put(slot, title, text);
}
void removeSlot(PageIndex& index, int slot) { index.remove(slot); }
void clearAll(PageIndex& index) { index.clear(); }
bool has(const PageIndex& index, int slot) { return index.has(slot); }
int slotCount(const PageIndex& index) { return index.slotCount(); }
double textUnits(const PageIndex& index) { return static_cast<double>(index.textUnits()); }

val score(const PageIndex& index, const std::u16string& question, const std::u16string& tokens, val slots) {
  const std::vector<double> s = index.score(question, vellam::knowledge::splitTokens(tokens), slotList(slots));
  return val::global("Float64Array").new_(emscripten::typed_memory_view(s.size(), s.data()));
}

void setScope(PageIndex& index, val slots) { index.setScope(slotList(slots)); }

// The input area, at least `units` code units long.
val inputArea(PageIndex& index, int units) {
  if (units > 0 && static_cast<std::size_t>(units) > index.input.size()) index.input.resize(static_cast<std::size_t>(units));
  return val(emscripten::typed_memory_view(index.input.size(), reinterpret_cast<std::uint16_t*>(index.input.data())));
}

// Scores the scope for the question in the first `questionUnits` units of the input area and the
// LF-joined tokens in the `tokenUnits` after it; returns how many scores there are.
int scoreInput(PageIndex& index, int questionUnits, int tokenUnits) {
  const std::u16string_view in(index.input);
  if (questionUnits < 0 || tokenUnits < 0 || static_cast<std::size_t>(questionUnits) + static_cast<std::size_t>(tokenUnits) > in.size())
    return -1;
  const auto q = static_cast<std::size_t>(questionUnits);
  return static_cast<int>(index.scoreScope(in.substr(0, q), in.substr(q, static_cast<std::size_t>(tokenUnits))).size());
}

// The scores of the last scoreInput, as many as the scope has slots.
val scores(PageIndex& index) {
  const std::vector<double>& s = index.scopeScores();
  return val(emscripten::typed_memory_view(s.size(), s.data()));
}

// Text results go out as code units: a string result would pass through the UTF-16 decoder,
// which replaces lone surrogates.
val units(const std::u16string& s) {
  return val::global("Uint16Array").new_(emscripten::typed_memory_view(s.size(), reinterpret_cast<const std::uint16_t*>(s.data())));
}
val lowerCase(const std::u16string& text) { return units(vellam::knowledge::lowerCase(text)); }
val stripSpace(const std::u16string& text) { return units(vellam::knowledge::stripSpace(text)); }

}  // namespace

EMSCRIPTEN_BINDINGS(vellam_knowledge) {
  emscripten::class_<PageIndex>("KnowledgeIndex")
      .constructor<>()
      .function("put", &put)
      .function("remove", &removeSlot)
      .function("clear", &clearAll)
      .function("has", &has)
      .function("slotCount", &slotCount)
      .function("textUnits", &textUnits)
      .function("score", &score)
      .function("setScope", &setScope)
      .function("inputArea", &inputArea)
      .function("scoreInput", &scoreInput)
      .function("scores", &scores);
  emscripten::function("lowerCase", &lowerCase);
  emscripten::function("stripSpace", &stripSpace);
}
