/*
 * Typed readers for named arguments in a JSON object. lookup treats a non-object, a missing key
 * and a null value alike as absent. The optional readers return nullopt for an absent argument and
 * throw ArgumentError for a wrong type. The require readers build on them and throw only when the
 * argument is absent.
 */
#include "core/json_args.hpp"

#include <cmath>

namespace vellam {
namespace {

const nlohmann::json* lookup(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  // An explicit null counts as absent, so {"x": null} reads like {}.
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}

// [[noreturn]] lets the require readers end on missing() without a return statement.
[[noreturn]] void wrongType(std::string_view key, std::string_view kind) {
  throw ArgumentError("参数 " + std::string(key) + " 应为" + std::string(kind));
}

[[noreturn]] void missing(std::string_view key) {
  throw ArgumentError("缺少参数 " + std::string(key));
}

}  // namespace

std::optional<std::string> optionalString(const nlohmann::json& args, std::string_view key) {
  const auto* v = lookup(args, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrongType(key, "字符串");
  return v->get<std::string>();
}

std::optional<bool> optionalBool(const nlohmann::json& args, std::string_view key) {
  const auto* v = lookup(args, key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) wrongType(key, "布尔值");
  return v->get<bool>();
}

std::optional<double> optionalNumber(const nlohmann::json& args, std::string_view key) {
  const auto* v = lookup(args, key);
  if (!v) return std::nullopt;
  // Integer and floating JSON numbers are both accepted and read as double.
  if (!v->is_number()) wrongType(key, "数字");
  const double d = v->get<double>();
  // A non-finite value gets its own message, distinct from a value of the wrong type.
  if (!std::isfinite(d)) wrongType(key, "有限数字");
  return d;
}

std::string requireString(const nlohmann::json& args, std::string_view key) {
  // A present value of the wrong type has already thrown inside optionalString, so missing() is
  // reached only for an absent argument.
  if (auto v = optionalString(args, key)) return *std::move(v);
  missing(key);
}

bool requireBool(const nlohmann::json& args, std::string_view key) {
  if (auto v = optionalBool(args, key)) return *v;
  missing(key);
}

double requireNumber(const nlohmann::json& args, std::string_view key) {
  if (auto v = optionalNumber(args, key)) return *v;
  missing(key);
}

}  // namespace vellam
