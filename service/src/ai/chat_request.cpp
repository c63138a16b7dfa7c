/*
 * Turns the page's chat JSON into a checked ChatRequest, and that back into an upstream body.
 * chatTarget reads feature and role leniently so the gates can run first. parseChatRequest rejects
 * wrong shapes with a 400 INVALID_REQUEST, clamps temperature and maxTokens, and counts content in
 * UTF-16 units. upstreamBody then writes the request out with the chosen model.
 */
#include "ai/chat_request.hpp"

#include <algorithm>
#include <cmath>

namespace vellam {
namespace {

ApiError invalid(std::string text) { return apiError(400, "INVALID_REQUEST", std::move(text)); }

bool knownRole(const std::string& role) { return role == "system" || role == "user" || role == "assistant"; }

}  // namespace

size_t utf16Length(std::string_view text) {
  size_t n = 0;
  for (const unsigned char c : text) {
    // Example: "a€😀" is 1+3+4 bytes; the lead bytes give 3, and the four-byte lead adds one more
    // for its surrogate pair, so the result is 4.
    if ((c & 0xC0) != 0x80) ++n;  // a lead byte starts a character
    if ((c & 0xF8) == 0xF0) ++n;  // four-byte characters take two code units
  }
  return n;
}

ChatTarget chatTarget(const nlohmann::json& body) {
  ChatTarget t{kDefaultAiFeature, ""};
  if (auto it = body.find("feature"); it != body.end() && it->is_string() && !it->get<std::string>().empty())
    t.feature = it->get<std::string>();
  if (auto it = body.find("modelRole"); it != body.end() && it->is_string()) t.modelRole = it->get<std::string>();
  return t;
}

Result<ChatRequest> parseChatRequest(const nlohmann::json& body, int64_t maxTokensCeiling) {
  ChatRequest req;
  const ChatTarget target = chatTarget(body);
  req.feature = target.feature;
  req.modelRole = target.modelRole;
  // chatTarget silently keeps the default for a non-string feature, so the type error has to be
  // caught here; null counts as absent.
  if (body.contains("feature") && !body["feature"].is_string() && !body["feature"].is_null())
    return invalid("feature 须为文字");
  if (body.contains("modelRole") && !body["modelRole"].is_null()) {
    if (!body["modelRole"].is_string() || req.modelRole.size() > 32) return invalid("modelRole 不正确");
  }

  const auto messages = body.find("messages");
  if (messages == body.end() || !messages->is_array() || messages->empty()) return invalid("消息列表不能为空");
  if (messages->size() > kMaxChatMessages)
    return invalid("消息条数不能超过 " + std::to_string(kMaxChatMessages) + " 条");
  size_t total = 0;
  for (const auto& m : *messages) {
    if (!m.is_object()) return invalid("每条消息须为对象");
    const auto role = m.find("role");
    if (role == m.end() || !role->is_string() || !knownRole(role->get<std::string>()))
      return invalid("消息角色只能是 system、user 或 assistant");
    const auto content = m.find("content");
    if (content == m.end() || !content->is_string()) return invalid("消息内容须为文字");
    // The running total is checked after each message, so the first message that crosses
    // kMaxChatChars stops the parse.
    total += utf16Length(content->get_ref<const std::string&>());
    if (total > kMaxChatChars) return invalid("消息总长度不能超过 " + std::to_string(kMaxChatChars) + " 字");
    req.messages.push_back({role->get<std::string>(), content->get<std::string>()});
  }

  if (auto it = body.find("temperature"); it != body.end() && !it->is_null()) {
    if (!it->is_number()) return invalid("temperature 须为数字");
    const double t = it->get<double>();
    // A non-finite value falls back to the default instead of being clamped; 3.5 becomes 2.0 and
    // -1 becomes 0.
    req.temperature = std::isfinite(t) ? std::clamp(t, 0.0, kMaxTemperature) : kDefaultTemperature;
  }
  // A ceiling of 0 or below is raised to 1. With ceiling 1000 and no maxTokens field, the default
  // of 3000 is cut to 1000.
  const int64_t ceiling = std::max<int64_t>(1, maxTokensCeiling);
  req.maxTokens = std::min(kDefaultMaxTokens, ceiling);
  if (auto it = body.find("maxTokens"); it != body.end() && !it->is_null()) {
    if (!it->is_number()) return invalid("maxTokens 须为数字");
    const double n = it->get<double>();
    // The comparison runs in double before any cast, so huge values never reach int64. With
    // ceiling 4000: 1e12 gives 4000, 2.7 gives 2 and -5 gives 1.
    req.maxTokens = n >= static_cast<double>(ceiling) ? ceiling : std::max<int64_t>(1, static_cast<int64_t>(n));
  }
  return req;
}

nlohmann::json upstreamBody(const ChatRequest& req, const std::string& model, bool stream) {
  nlohmann::json messages = nlohmann::json::array();
  for (const auto& m : req.messages) messages.push_back({{"role", m.role}, {"content", m.content}});
  return {{"model", model},
          {"messages", std::move(messages)},
          {"temperature", req.temperature},
          {"max_tokens", req.maxTokens},
          {"stream", stream}};
}

}  // namespace vellam
