/*
 * Stores, looks up and clears passwords in the desktop Secret Service with libsecret's synchronous
 * calls, keying each item by a fixed schema with two string attributes, service and account. Every
 * failure comes back as a user-facing message built by describe, which sorts the GError into
 * service unreachable, keyring locked or other, and frees it.
 */
#include "platform/gtk/libsecret_store.hpp"

#include <libsecret/secret.h>

namespace vellam {
namespace {

const SecretSchema* passwordSchema() {
  // The schema is built once, on the first call, by a function-local static. Its address stays
  // valid for the whole run. The null-named third attribute ends the list libsecret reads.
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "com.vellam.studio.Password";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

bool serviceMissing(const GError* e) {
  // Any GIO or spawn error, and each listed D-Bus error, counts as no reachable Secret Service;
  // `e` must be non-null.
  return e->domain == G_IO_ERROR || e->domain == G_SPAWN_ERROR ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_NO_SERVER) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_FILE_NOT_FOUND) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_EXEC_FAILED);
}

// Consumes `error`.
std::string describe(GError* error) {
  std::string text;
  // The unreachable case is tested first, so the locked message is chosen only when the service
  // was reached.
  if (serviceMissing(error)) {
    text = "系统密钥服务不可用，无法记住密码（" + std::string(error->message) + "）";
  } else if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
    text = "系统密钥环已锁定，无法记住密码";
  } else {
    text = "访问系统密钥服务失败：" + std::string(error->message);
  }
  g_error_free(error);
  return text;
}

}  // namespace

SecretLookup LibsecretStore::get(const std::string& service, const std::string& account) {
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(passwordSchema(), nullptr, &error, "service", service.c_str(), "account",
                                             account.c_str(), nullptr);
  // There are three outcomes: an error gives no value plus a message, no matching item gives a
  // default SecretLookup, and a match gives a copied value.
  if (error) return {std::nullopt, describe(error)};
  if (!found) return {};
  SecretLookup result{std::string(found), {}};
  secret_password_free(found);  // wipes the copy
  return result;
}

std::optional<std::string> LibsecretStore::set(const std::string& service, const std::string& account,
                                               const std::string& secret) {
  GError* error = nullptr;
  // The label is shown to the user in keyring tools; only the account varies it.
  const std::string label = "栖文 · " + account;
  // The item goes into the default collection; storing again with the same service and account
  // updates the existing item.
  secret_password_store_sync(passwordSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                             &error, "service", service.c_str(), "account", account.c_str(), nullptr);
  if (error) return describe(error);
  return std::nullopt;
}

std::optional<std::string> LibsecretStore::remove(const std::string& service, const std::string& account) {
  GError* error = nullptr;
  // Clearing when nothing matches sets no error, so removing an absent password still returns
  // nullopt.
  secret_password_clear_sync(passwordSchema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(),
                             nullptr);
  if (error) return describe(error);
  return std::nullopt;
}

}  // namespace vellam
