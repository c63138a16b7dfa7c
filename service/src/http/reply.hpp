#pragma once
// The reply envelope. Success bodies are plain JSON objects; failures carry
// `error` (Chinese text for the user), `code`, `message` and optionally `hint`
// and `retry_after` (seconds).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace vellam {

struct ApiError {
  int status = 400;
  std::string code;
  std::string error;
  std::string hint;
  std::optional<int64_t> retryAfter;

  nlohmann::json toJson() const;
};

ApiError apiError(int status, std::string code, std::string error, std::string hint = {});

// Errors the HTTP layer produces itself (bad request line, unknown path, wrong
// method, oversized body, unhandled failure); maxBodyBytes feeds the 413 hint.
ApiError frameworkError(int status, size_t maxBodyBytes);

struct Reply {
  int status = 200;
  nlohmann::json body = nlohmann::json::object();
  std::vector<std::pair<std::string, std::string>> headers;  // beyond the engine's own
  // When set, sent instead of `body`: a success document kept serialized because it is served often.
  std::shared_ptr<const std::string> serialized;

  static Reply ok(nlohmann::json body) {
    Reply r;
    r.body = std::move(body);
    return r;
  }
  static Reply okSerialized(std::shared_ptr<const std::string> text) {
    Reply r;
    r.serialized = std::move(text);
    return r;
  }
  static Reply fail(const ApiError& e) {
    Reply r;
    r.status = e.status;
    r.body = e.toJson();
    return r;
  }
};

// JSON text as every reply carries it (invalid UTF-8 replaced, never an exception).
std::string serializeJson(const nlohmann::json& doc);

// A value or the error that explains why there is none.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(ApiError error) : v_(std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  const ApiError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, ApiError> v_;
};

}  // namespace vellam
