#pragma once
// The desktop's protected per-user secret store, keyed by service and account. Implementations
// block, so they are called from worker threads. Failures are Chinese texts; no text ever
// contains a secret.
#include <optional>
#include <string>

namespace vellam {

struct SecretLookup {
  std::optional<std::string> secret;  // nullopt: no secret stored for the key
  std::string error;                  // set on failure
  bool ok() const { return error.empty(); }
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual SecretLookup get(const std::string& service, const std::string& account) = 0;
  // Stores or replaces; error text on failure.
  virtual std::optional<std::string> set(const std::string& service, const std::string& account,
                                         const std::string& secret) = 0;
  // Removes; a missing secret is not an error.
  virtual std::optional<std::string> remove(const std::string& service, const std::string& account) = 0;
};

}  // namespace vellam
