#pragma once
// Serves the remote configuration and carries out the admin command's changes.
#include <nlohmann/json.hpp>

#include "auth/account_service.h"
#include "db/repository.h"
#include "http/api_error.h"

namespace vellam {

class ConfigService {
 public:
  ConfigService(Repository& repo, const AccountService& accounts) : repo_(repo), accounts_(accounts) {}

  nlohmann::json current();
  Reply get() { return Reply::ok(current()); }

 private:
  Repository& repo_;
  const AccountService& accounts_;
};

}  // namespace vellam
