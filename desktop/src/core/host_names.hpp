#pragma once
// Internationalised host names: the Unicode and the punycode (ASCII) form of one host.
#include <string>
#include <string_view>
#include <vector>

namespace vellam {

struct HostNameForms {
  std::string unicode;  // e.g. "栖文.例子"
  std::string ascii;    // e.g. "xn--...": equal to `unicode` for a plain ASCII host
  std::string error;    // set when the name is not a valid host name
};

// Accepts either form (case-insensitive) and returns both, lower-cased.
HostNameForms hostNameForms(std::string_view host);

}  // namespace vellam
