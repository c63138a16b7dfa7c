/*
 * Builds a plain-text MIME message and hands it to an SMTP server through one libcurl easy handle
 * per send. buildMailMessage assembles the headers and a base64 body. SmtpMailer::send derives the
 * envelope sender and Message-ID from the configured From, then streams the message to curl
 * through readChunk, which tracks its position in an Upload. Transfer failures are logged and
 * reported as false.
 */
#include "auth/mailer.hpp"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "auth/crypto.hpp"
#include "common/log.hpp"

namespace vellam {
namespace {

// ENCODED_LEN includes the NUL that sodium_bin2base64 writes; dropping the last character leaves
// exactly the encoded text.
std::string base64(const std::string& data) {
  std::string out(sodium_base64_ENCODED_LEN(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// MIME limits base64 lines to 76 characters, each ending in CRLF. A 100-character input gives
// lines of 76 and 24, and an empty input gives an empty string.
std::string wrap76(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i += 76) out += s.substr(i, 76) + "\r\n";
  return out;
}

// The time is taken in UTC, which is why the zone is written as a literal +0000.
std::string rfc2822Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  return buf;
}

// "Name <a@b>" gives "a@b". A value without a '<' followed later by a '>' is returned whole.
std::string addressOnly(const std::string& from) {
  const auto lt = from.find('<');
  const auto gt = from.find('>');
  if (lt != std::string::npos && gt != std::string::npos && gt > lt) return from.substr(lt + 1, gt - lt - 1);
  return from;
}

struct Upload {
  const std::string* data;
  size_t offset = 0;
};

// libcurl calls this repeatedly to pull the message. Each call copies as much as fits from the
// current offset, and a return of 0 once all of it is sent ends the upload.
size_t readChunk(char* buffer, size_t size, size_t nitems, void* userp) {
  auto* up = static_cast<Upload*>(userp);
  const size_t room = size * nitems;
  const size_t n = std::min(room, up->data->size() - up->offset);
  std::memcpy(buffer, up->data->data() + up->offset, n);
  up->offset += n;
  return n;
}

}  // namespace

std::string buildMailMessage(const std::string& from, const std::string& to, const std::string& subject,
                             const std::string& text, const std::string& dateHeader, const std::string& messageId) {
  // The subject is an RFC 2047 encoded word so that non-ASCII text survives the headers. The body
  // is base64, wrapped to 76-character lines.
  return "Date: " + dateHeader + "\r\n" + "From: " + from + "\r\n" + "To: <" + to + ">\r\n" +
         "Message-ID: <" + messageId + ">\r\n" + "Subject: =?UTF-8?B?" + base64(subject) + "?=\r\n" +
         "MIME-Version: 1.0\r\n" + "Content-Type: text/plain; charset=UTF-8\r\n" +
         "Content-Transfer-Encoding: base64\r\n\r\n" + wrap76(base64(text));
}

bool SmtpMailer::send(const std::string& to, const std::string& subject, const std::string& text) {
  const std::string fromAddr = addressOnly(smtp_.from);
  const auto at = fromAddr.find('@');
  // Takes 24 random hex characters plus the domain part of the From address, "@" included. A From
  // without "@" falls back to a fixed domain.
  const std::string messageId = crypto::randomKey().substr(0, 24) + (at == std::string::npos ? "@vellam" : fromAddr.substr(at));
  const std::string message = buildMailMessage(smtp_.from, to, subject, text, rfc2822Now(), messageId);

  CURL* curl = curl_easy_init();
  if (!curl) return false;
  Upload upload{&message};
  // libcurl copies string options, so the temporaries passed below may die at once. The recipient
  // list is not copied, so it is freed only after the transfer.
  curl_slist* rcpt = curl_slist_append(nullptr, ("<" + to + ">").c_str());
  curl_easy_setopt(curl, CURLOPT_URL, smtp_.url.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + fromAddr + ">").c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, readChunk);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  // Caps the whole transfer at 20 seconds. NOSIGNAL keeps libcurl from using signals for timeouts,
  // which a multi-threaded process needs.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (!smtp_.username.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, smtp_.username.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, smtp_.password.c_str());
    // Credentials never travel in the clear.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  } else {
    // Without credentials, TLS is used when the server offers it; otherwise the mail goes
    // unencrypted.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  }
  const CURLcode rc = curl_easy_perform(curl);
  // Frees the list and handle before rc is checked, so both outcomes release them.
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) {
    log::error("smtp_failed", {{"reason", curl_easy_strerror(rc)}});
    return false;
  }
  return true;
}

}  // namespace vellam
