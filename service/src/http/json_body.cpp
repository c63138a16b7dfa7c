#include "http/json_body.hpp"

namespace vellam {
namespace {

// Deep nesting costs memory and time for no legitimate request; reject it early.
bool nestingWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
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

}  // namespace

Result<nlohmann::json> parseJsonObject(std::string_view body) {
  const auto first = body.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return nlohmann::json::object();
  if (!nestingWithin(body, kMaxJsonDepth))
    return apiError(400, "invalid_json", "请求内容层级过深");
  auto parsed = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (parsed.is_discarded()) return apiError(400, "invalid_json", "请求内容不是有效的 JSON");
  if (!parsed.is_object()) return apiError(400, "invalid_body", "请求内容须为 JSON 对象");
  return parsed;
}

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
