#pragma once
// Reading named command arguments. Missing or mistyped arguments throw ArgumentError whose text
// (Chinese) becomes the command's error; the router turns it into an error value.
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellam {

class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A missing key and a null value both count as "not given".
std::optional<std::string> optionalString(const nlohmann::json& args, std::string_view key);
std::optional<bool> optionalBool(const nlohmann::json& args, std::string_view key);
std::optional<double> optionalNumber(const nlohmann::json& args, std::string_view key);

std::string requireString(const nlohmann::json& args, std::string_view key);
bool requireBool(const nlohmann::json& args, std::string_view key);
double requireNumber(const nlohmann::json& args, std::string_view key);

}  // namespace vellam
