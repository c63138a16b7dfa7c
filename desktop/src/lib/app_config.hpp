#pragma once
// The application's fixed identity and main-window configuration, set at build time.
#include <string>

namespace vellam {

struct LogicalSize {
  int width = 0;
  int height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct AppConfig {
  std::string identifier = "com.vellam.studio";  // also names the per-user data folders
  std::string product_name = "栖文";
  std::string version = "0.0.1";
  std::string main_label = "studio";
  std::string main_page = "index.html";
  std::string main_title = "栖文";
  LogicalSize main_initial_size{1536, 864};
  LogicalSize main_minimum_size{960, 540};
  bool main_decorated = false;
  std::string page_scheme = "vellam";       // scheme of the built-in page files
  std::string app_origin = "vellam://app";  // their origin
  std::string asset_scheme = "vellam-asset";
  std::string service_host;                  // empty: no built-in service
};

// The configuration this build was made with.
const AppConfig& app_config();

// URL of a built-in page, e.g. "index.html" -> "vellam://app/index.html".
std::string app_page_url(const AppConfig& config, const std::string& page);

}  // namespace vellam
