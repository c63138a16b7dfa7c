/*
 * Reads typed arguments from a command's JSON object. Each optional_ reader returns nullopt for an
 * absent or null key and throws ArgumentError on a wrong type. Each require_ reader wraps its
 * optional_ counterpart and throws when nothing was given.
 */
#include "lib/json_args.hpp"

#include <cmath>

namespace vellam {
namespace {

const nlohmann::json* lookup(const nlohmann::json& args, std::string_view key) {
  // A non-object args value counts as having no keys, so required readers report a missing
  // argument rather than a type error.
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}

[[noreturn]] void wrong_type(std::string_view key, std::string_view kind) {
  throw ArgumentError("参数 " + std::string(key) + " 应为" + std::string(kind));
}

[[noreturn]] void missing(std::string_view key) {
  throw ArgumentError("缺少参数 " + std::string(key));
}

}  // namespace

std::optional<std::string> optional_string(const nlohmann::json& args, std::string_view key) {
  const auto* v = lookup(args, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrong_type(key, "字符串");
  return v->get<std::string>();
}

std::optional<bool> optional_bool(const nlohmann::json& args, std::string_view key) {
  const auto* v = lookup(args, key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) wrong_type(key, "布尔值");
  return v->get<bool>();
}

std::optional<double> optional_number(const nlohmann::json& args, std::string_view key) {
  const auto* v = lookup(args, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) wrong_type(key, "数字");
  const double d = v->get<double>();
  // Non-finite values get their own message, separate from the non-number message.
  if (!std::isfinite(d)) wrong_type(key, "有限数字");
  return d;
}

std::string require_string(const nlohmann::json& args, std::string_view key) {
  if (auto v = optional_string(args, key)) return *std::move(v);
  // missing always throws, so no return statement follows it.
  missing(key);
}

bool require_bool(const nlohmann::json& args, std::string_view key) {
  if (auto v = optional_bool(args, key)) return *v;
  missing(key);
}

double require_number(const nlohmann::json& args, std::string_view key) {
  if (auto v = optional_number(args, key)) return *v;
  missing(key);
}

}  // namespace vellam
