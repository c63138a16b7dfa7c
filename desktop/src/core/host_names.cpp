/*
 * Checks a host name and yields both of its forms. libidn2 converts the input to ASCII,
 * non-transitionally and with NFC normalisation, and that result is converted back to get the
 * Unicode form. The ASCII form is then lower-cased and checked against the letter, digit and
 * hyphen label rules. Strings returned by libidn2 are owned by unique_ptr with idn2_free, so each
 * early return frees them.
 */
#include "core/host_names.hpp"

#include <idn2.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace vellam {
namespace {

struct FreeString {
  void operator()(char* p) const { idn2_free(p); }
};

std::string lowerAscii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Letters, digits and hyphens in dot-separated labels of 1 to 63 characters.
bool validAsciiHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t start = 0;
  // `<=` lets an empty last label be seen: "a.b." ends with an empty label and is refused. After
  // the final label, `start` becomes size + 1 and the loop ends.
  while (start <= host.size()) {
    const std::size_t end = std::min(host.find('.', start), host.size());
    const std::string_view label = host.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (unsigned char c : label) {
      if (!std::isalnum(c) && c != '-') return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

HostNameForms hostNameForms(std::string_view host) {
  HostNameForms forms;
  const std::string input(host);
  if (input.empty()) {
    forms.error = "主机名为空";
    return forms;
  }
  char* asciiRaw = nullptr;
  int rc = idn2_to_ascii_8z(input.c_str(), &asciiRaw, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  std::unique_ptr<char, FreeString> ascii(asciiRaw);
  if (rc != IDN2_OK) {
    forms.error = std::string("主机名无效：") + idn2_strerror(rc);
    return forms;
  }
  char* unicodeRaw = nullptr;
  // Converting back from the ASCII result means either input form yields the same Unicode form.
  rc = idn2_to_unicode_8z8z(ascii.get(), &unicodeRaw, 0);
  std::unique_ptr<char, FreeString> unicode(unicodeRaw);
  if (rc != IDN2_OK) {
    forms.error = std::string("主机名无效：") + idn2_strerror(rc);
    return forms;
  }
  // Only the ASCII form is lower-cased here; the Unicode form is kept as libidn2 returns it.
  forms.ascii = lowerAscii(ascii.get());
  // This check runs after conversion and refuses any label outside letters, digits and hyphens,
  // such as "a_b".
  if (!validAsciiHost(forms.ascii)) {
    // On refusal the ASCII form is cleared, so the caller sees only the error.
    forms.ascii.clear();
    forms.error = "主机名无效：" + input;
    return forms;
  }
  forms.unicode = unicode.get();
  return forms;
}

}  // namespace vellam
