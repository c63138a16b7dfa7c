/*
 * Builds the failure envelope and the JSON text of every reply: apiError assembles an ApiError,
 * frameworkError maps a status the HTTP layer produces to a fixed code and Chinese message, and
 * toJson turns the error into the body that Reply::fail sends.
 */
#include "http/reply.hpp"

namespace vellam {

nlohmann::json ApiError::toJson() const {
  // `message` repeats `error`, so clients reading either key get the same text; `hint` and
  // `retry_after` appear only when set.
  nlohmann::json j = {{"error", error}, {"code", code}, {"message", error}};
  if (!hint.empty()) j["hint"] = hint;
  if (retryAfter) j["retry_after"] = *retryAfter;
  return j;
}

std::string serializeJson(const nlohmann::json& doc) {
  // Indent -1 gives compact output on one line, and `replace` substitutes invalid UTF-8 instead of
  // throwing.
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ApiError apiError(int status, std::string code, std::string error, std::string hint) {
  return ApiError{status, std::move(code), std::move(error), std::move(hint), std::nullopt};
}

ApiError frameworkError(int status, size_t maxBodyBytes) {
  switch (status) {
    case 400: return apiError(400, "bad_request", "请求格式不正确");
    case 401: return apiError(401, "unauthorized", "请先登入");
    case 403: return apiError(403, "forbidden", "没有权限执行此操作");
    case 404: return apiError(404, "not_found", "请求的接口不存在");
    case 405: return apiError(405, "method_not_allowed", "该接口不支持此请求方法");
    case 408: return apiError(408, "request_timeout", "请求超时，请重试");
    case 413:
      return apiError(413, "payload_too_large", "请求内容过大",
                      "请求体不能超过 " + std::to_string(maxBodyBytes / 1024) + " KB");
    case 414: return apiError(414, "uri_too_long", "请求地址过长");
    case 415: return apiError(415, "unsupported_media_type", "请求内容须为 JSON");
    case 429: return apiError(429, "too_many_requests", "请求过于频繁，请稍后再试");
    case 503: return apiError(503, "unavailable", "服务暂不可用，请稍后再试");
    default:
      // Unlisted statuses keep their number: any 5xx becomes internal_error, anything else
      // request_failed.
      if (status >= 500) return apiError(status, "internal_error", "服务器内部错误，请稍后再试");
      return apiError(status, "request_failed", "请求失败");
  }
}

}  // namespace vellam
