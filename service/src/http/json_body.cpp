/*
 * Parses a request body that must be a JSON object and reads string fields from it. A blank body
 * counts as an empty object. Over-deep bracket nesting is rejected by a plain scan before any
 * parsing. QuickReader then tries a fast read, and anything it declines is parsed by nlohmann
 * without exceptions. stringField treats a missing or null field as an empty string and caps the
 * rest in bytes.
 */
#include "http/json_body.hpp"

#include <optional>

namespace vellam {
namespace {

// Deep nesting costs memory and time for no legitimate request; reject it early.
bool nestingWithin(std::string_view text, int maxDepth) {
  // Only brackets outside strings count, so "[[" inside a string adds nothing; with maxDepth 2,
  // "[[[" fails at the third bracket. Balance is not checked here; the parser does that.
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped byte so \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '{' || c == '[') {
      if (++depth > maxDepth) return false;
    } else if (c == '}' || c == ']') --depth;
  }
  return true;
}

// Bytes of one well-formed UTF-8 character at `p` (not ASCII), 0 when malformed:
// no overlong forms, no surrogates, nothing past U+10FFFF.
size_t utf8Length(const unsigned char* p, const unsigned char* end) {
  // True when byte i exists and lies in [lo, hi]; the narrowed second-byte ranges below are what
  // exclude overlong forms, surrogates and code points past U+10FFFF.
  const auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return p + i < end && p[i] >= lo && p[i] <= hi;
  };
  const unsigned char c = p[0];
  // C0 and C1 leads could only encode ASCII in two bytes, so they are rejected.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

// Callers pass at most U+10FFFF: hex4 yields at most 0xFFFF, and a surrogate pair at most
// 0x10FFFF.
void appendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A JSON reader for the common case: long texts are taken in runs instead of
// byte by byte, which makes a project upload several times cheaper to read.
// It builds exactly what nlohmann::json::parse builds; whatever it does not
// accept (malformed input, a byte order mark, numbers it does not read itself)
// goes to nlohmann, which then decides.
class QuickReader {
 public:
  explicit QuickReader(std::string_view text)
      : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()) {}

  // The whole text must be one value with only whitespace around it; nullopt sends parseJsonObject
  // to nlohmann.
  std::optional<nlohmann::json> document() {
    nlohmann::json v;
    skipSpace();
    if (!value(v)) return std::nullopt;
    skipSpace();
    if (p_ != end_) return std::nullopt;
    return v;
  }

 private:
  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // Advances only on a full match.
  bool word(std::string_view w) {
    if (static_cast<size_t>(end_ - p_) < w.size() || std::string_view(reinterpret_cast<const char*>(p_), w.size()) != w)
      return false;
    p_ += w.size();
    return true;
  }

  bool value(nlohmann::json& out) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return object(out);
      case '[': return array(out);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = std::move(s);
        return true;
      }
      // The comma expression assigns and then yields true.
      case 't': return word("true") && (out = true, true);
      case 'f': return word("false") && (out = false, true);
      case 'n': return word("null") && (out = nullptr, true);
      default: return number(out);
    }
  }

  bool object(nlohmann::json& out) {
    ++p_;
    out = nlohmann::json::object();
    skipSpace();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      skipSpace();
      if (p_ == end_ || *p_ != '"') return false;
      std::string key;
      if (!string(key)) return false;
      skipSpace();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skipSpace();
      // out[key] creates the member before its value is read; on failure the whole result is
      // dropped anyway.
      if (!value(out[key])) return false;  // a repeated key keeps its last value, as nlohmann does
      skipSpace();
      if (p_ == end_) return false;
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      if (*p_++ != ',') return false;
    }
  }

  bool array(nlohmann::json& out) {
    ++p_;
    out = nlohmann::json::array();
    skipSpace();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      skipSpace();
      // A null placeholder is pushed and filled in place, so the element is never copied.
      out.push_back(nullptr);
      if (!value(out.back())) return false;
      skipSpace();
      if (p_ == end_) return false;
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      if (*p_++ != ',') return false;
    }
  }

  bool hex4(uint32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const unsigned char c = *p_++;
      out <<= 4;
      if (c >= '0' && c <= '9') out |= c - '0';
      else if (c >= 'a' && c <= 'f') out |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') out |= c - 'A' + 10;
      else return false;
    }
    return true;
  }

  // Plain bytes and valid UTF-8 sequences are copied in one append per run, stopping only at a
  // quote, a backslash or a control byte.
  bool string(std::string& out) {
    ++p_;  // the opening quote
    for (;;) {
      const unsigned char* run = p_;
      while (p_ != end_) {
        const unsigned char c = *p_;
        if (c >= 0x80) {
          const size_t n = utf8Length(p_, end_);
          if (n == 0) return false;
          p_ += n;
        } else if (c == '"' || c == '\\' || c < 0x20) {
          break;
        } else {
          ++p_;
        }
      }
      out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p_ - run));
      // Raw bytes below 0x20 are not allowed inside JSON strings.
      if (p_ == end_ || *p_ < 0x20) return false;
      if (*p_++ == '"') return true;
      if (p_ == end_) return false;
      switch (*p_++) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          appendUtf8(cp, out);
          break;
        }
        default: return false;
      }
    }
  }

  // Integers of up to 18 digits; anything else (fractions, exponents, larger
  // integers) is read by nlohmann from the number's own text.
  bool number(nlohmann::json& out) {
    const unsigned char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_) return false;
    // Only one leading zero is taken, so in "01" the "1" is left over and the enclosing read
    // fails.
    if (*p_ == '0') ++p_;
    else if (*p_ >= '1' && *p_ <= '9') while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    else return false;
    const unsigned char* intEnd = p_;
    bool plain = true;
    if (p_ != end_ && *p_ == '.') {
      plain = false;
      ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      plain = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    const unsigned char* digits = start + (negative ? 1 : 0);
    // Eighteen digits stay below 10^18, well within int64_t. Non-negative values are stored as
    // unsigned, the type nlohmann gives positive integers.
    if (plain && intEnd - digits <= 18) {
      int64_t n = 0;
      for (const unsigned char* d = digits; d != intEnd; ++d) n = n * 10 + (*d - '0');
      if (negative) out = -n;
      else out = static_cast<uint64_t>(n);
      return true;
    }
    // The number's own bytes go to nlohmann with exceptions off; a discarded result means invalid.
    auto parsed = nlohmann::json::parse(start, p_, nullptr, false);
    if (parsed.is_discarded()) return false;
    out = std::move(parsed);
    return true;
  }

  const unsigned char* p_;
  const unsigned char* end_;
};

}  // namespace

// Whitespace-only or empty bodies yield an empty object.
Result<nlohmann::json> parseJsonObject(std::string_view body) {
  const auto first = body.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return nlohmann::json::object();
  if (!nestingWithin(body, kMaxJsonDepth))
    return apiError(400, "invalid_json", "请求内容层级过深");
  auto quick = QuickReader(body).document();
  // With exceptions off, invalid input comes back as a discarded value and is checked on the next
  // line.
  auto parsed = quick ? std::move(*quick) : nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (parsed.is_discarded()) return apiError(400, "invalid_json", "请求内容不是有效的 JSON");
  if (!parsed.is_object()) return apiError(400, "invalid_body", "请求内容须为 JSON 对象");
  return parsed;
}

// A missing or null field gives "", and a non-string gives 400. The limit counts bytes, not
// characters.
Result<std::string> stringField(const nlohmann::json& obj, const char* key, const char* label,
                                size_t maxBytes) {
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::string();
  if (!it->is_string())
    return apiError(400, "invalid_field", std::string("「") + label + "」格式不正确");
  const auto& s = it->get_ref<const std::string&>();
  if (s.size() > maxBytes)
    return apiError(400, "invalid_field", std::string("「") + label + "」过长");
  return s;
}

}  // namespace vellam
