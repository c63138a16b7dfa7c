#pragma once
// Outgoing verification e-mail over SMTP (libcurl). The address was validated
// before it gets here; the subject and text are fixed by the caller.
#include <string>

#include "common/settings.hpp"

namespace vellam {

class Mailer {
 public:
  virtual ~Mailer() = default;
  // False (and logged) when the message could not be handed to the server.
  virtual bool send(const std::string& to, const std::string& subject, const std::string& text) = 0;
};

class SmtpMailer final : public Mailer {
 public:
  explicit SmtpMailer(SmtpSettings smtp) : smtp_(std::move(smtp)) {}
  bool send(const std::string& to, const std::string& subject, const std::string& text) override;

 private:
  SmtpSettings smtp_;
};

// RFC 5322 message with a UTF-8 subject (RFC 2047) and a base64 UTF-8 body.
std::string buildMailMessage(const std::string& from, const std::string& to, const std::string& subject,
                             const std::string& text, const std::string& dateHeader, const std::string& messageId);

}  // namespace vellam
