#pragma once
// The HTTP engine: serves a Router's routes with the JSON envelope on every
// reply (the engine's own errors included), CORS, body limits and one
// structured log line per request. Knows no domain.
#include <memory>

#include "common/settings.hpp"
#include "http/router.hpp"

namespace vellam {

class HttpServer {
 public:
  // `router` must outlive the server.
  HttpServer(const Settings& settings, const Router& router);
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
