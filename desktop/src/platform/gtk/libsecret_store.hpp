#pragma once
// SecretStore on the desktop's Secret Service through libsecret (items of the schema
// "com.vellam.studio.Password" with the attributes service and account, in the default
// collection).
#include "platform/secret_store.hpp"

namespace vellam {

class LibsecretStore final : public SecretStore {
 public:
  SecretLookup get(const std::string& service, const std::string& account) override;
  std::optional<std::string> set(const std::string& service, const std::string& account,
                                 const std::string& secret) override;
  std::optional<std::string> remove(const std::string& service, const std::string& account) override;
};

}  // namespace vellam
