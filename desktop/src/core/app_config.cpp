/*
 * Builds the single AppConfig once, on first use, and fills serviceHost from the build-time
 * VELLAM_SERVICE_HOST macro. That macro is empty when the build defines none.
 */
#include "core/app_config.hpp"

#ifndef VELLAM_SERVICE_HOST
#define VELLAM_SERVICE_HOST ""
#endif

namespace vellam {

const AppConfig& appConfig() {
  static const AppConfig config = [] {
    AppConfig c;
    c.serviceHost = VELLAM_SERVICE_HOST;
    return c;
  }();
  return config;
}

std::string appPageUrl(const AppConfig& config, const std::string& page) { return config.appOrigin + "/" + page; }

}  // namespace vellam
