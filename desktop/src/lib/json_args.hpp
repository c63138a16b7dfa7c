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
std::optional<std::string> optional_string(const nlohmann::json& args, std::string_view key);
std::optional<bool> optional_bool(const nlohmann::json& args, std::string_view key);
std::optional<double> optional_number(const nlohmann::json& args, std::string_view key);

std::string require_string(const nlohmann::json& args, std::string_view key);
bool require_bool(const nlohmann::json& args, std::string_view key);
double require_number(const nlohmann::json& args, std::string_view key);

}  // namespace vellam
