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
  std::string productName = "栖文";
  std::string version = "0.0.1";
  std::string mainLabel = "studio";
  std::string mainPage = "index.html";
  std::string mainTitle = "栖文";
  LogicalSize mainInitialSize{1536, 864};
  LogicalSize mainMinimumSize{960, 540};
  bool mainDecorated = false;
  std::string pageScheme = "vellam";       // scheme of the built-in page files
  std::string appOrigin = "vellam://app";  // their origin
  std::string assetScheme = "vellam-asset";
  std::string serviceHost;  // empty: no built-in service
};

// The configuration this build was made with.
const AppConfig& appConfig();

// URL of a built-in page, e.g. "index.html" -> "vellam://app/index.html".
std::string appPageUrl(const AppConfig& config, const std::string& page);

}  // namespace vellam
