#pragma once
// The relay's request as the page sends it, checked and clamped before it goes
// upstream: `feature`, `messages` ({role, content}), `temperature`,
// `maxTokens` and `modelRole`.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http/reply.hpp"

namespace vellam {

inline constexpr const char* kDefaultAiFeature = "ai.generic";
inline constexpr size_t kMaxChatMessages = 200;
inline constexpr size_t kMaxChatChars = 240000;  // all contents together, in UTF-16 code units
inline constexpr double kDefaultTemperature = 0.7;
inline constexpr int64_t kDefaultMaxTokens = 3000;
inline constexpr double kMaxTemperature = 2.0;

struct ChatMessage {
  std::string role;  // system, user or assistant
  std::string content;
};

struct ChatRequest {
  std::string feature;
  std::string modelRole;  // "" for the feature's default model
  std::vector<ChatMessage> messages;
  double temperature = kDefaultTemperature;
  int64_t maxTokens = kDefaultMaxTokens;
};

// Which upstream a request asks for, read leniently (the gates need it before
// the request is checked): the feature (ai.generic when absent) and the role.
struct ChatTarget {
  std::string feature;
  std::string modelRole;
};
ChatTarget chatTarget(const nlohmann::json& body);

// The whole check: roles, message count, total size, field types. maxTokens is
// clamped to [1, maxTokensCeiling] and temperature to [0, 2].
Result<ChatRequest> parseChatRequest(const nlohmann::json& body, int64_t maxTokensCeiling);

// The upstream's chat-completions body.
nlohmann::json upstreamBody(const ChatRequest& req, const std::string& model, bool stream);

// The length of a UTF-8 text in UTF-16 code units (how the page counts).
size_t utf16Length(std::string_view text);

}  // namespace vellam
