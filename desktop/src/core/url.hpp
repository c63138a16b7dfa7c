#pragma once
// Small URL helpers for origins, page paths and external links. Only what the host needs:
// no general URL parser.
#include <optional>
#include <string>
#include <string_view>

namespace vellam {

// "scheme://host[:port]" of a hierarchical URL, scheme and host lower-cased; empty when the
// URL has no authority (about:blank, data:, mailto:) or is malformed.
std::string originOf(std::string_view url);

// Decodes %XX escapes; nullopt on a malformed escape or an encoded NUL.
std::optional<std::string> percentDecode(std::string_view text);

// Every byte of `text` other than ASCII letters, digits, '-', '.', '_' and '~' written as '%'
// and two upper-case hexadecimal digits.
std::string percentEncode(std::string_view text);

// The path of a URL without query and fragment, percent-decoded, leading '/' removed.
// nullopt when the URL does not start with `origin` + "/" or the path is malformed.
std::optional<std::string> pathUnderOrigin(std::string_view url, std::string_view origin);

// Whether a link may be handed to the system's default handler: http, https, mailto or tel,
// with no control characters or spaces, and for http(s) a host.
bool isExternalUrlAllowed(std::string_view url);

}  // namespace vellam
