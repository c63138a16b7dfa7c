#pragma once
// The HTTP front: routes, JSON envelope on every reply (framework errors
// included), CORS, body limits and one structured log line per request.
#include <memory>

#include "auth/account_service.h"
#include "config/config_service.h"
#include "config/settings.h"
#include "quotes/quote_service.h"

namespace vellam {

struct Services {
  AccountService& accounts;
  ConfigService& config;
  QuoteService& quotes;
};

class HttpServer {
 public:
  HttpServer(const Settings& settings, Services services);
  ~HttpServer();

  // Binds the listening socket; returns the port or -1.
  int bind();
  // Serves until stop(); in-flight requests finish first.
  void run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vellam
