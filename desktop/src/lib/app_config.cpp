/*
 * Builds the application configuration once and derives built-in page URLs from its origin.
 */
#include "lib/app_config.hpp"

#ifndef VELLAM_SERVICE_HOST
// Without the build define, service_host stays empty, which means no built-in service.
#define VELLAM_SERVICE_HOST ""
#endif

namespace vellam {

const AppConfig& app_config() {
  // A function-local static: built on the first call, then the same object is returned every time.
  static const AppConfig config = [] {
    AppConfig c;
    c.service_host = VELLAM_SERVICE_HOST;
    return c;
  }();
  return config;
}

std::string app_page_url(const AppConfig& config, const std::string& page) {
  return config.app_origin + "/" + page;
}

}  // namespace vellam
