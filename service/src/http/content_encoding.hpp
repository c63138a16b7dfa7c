#pragma once
// Request bodies sent compressed ("Content-Encoding: gzip"): long projects
// travel far smaller that way. Decoding stops at the route's body limit, so a
// small compressed body cannot expand into unbounded memory.
#include <cstddef>
#include <string>
#include <string_view>

#include "http/reply.hpp"

namespace vellam {

// The body as the handler reads it: "" and "identity" leave it as it is, "gzip"
// inflates it (413 past maxBytes, 400 when it is not valid gzip), anything else is a 415.
Result<std::string> decodeRequestBody(std::string_view contentEncoding, std::string body, size_t maxBytes);

}  // namespace vellam
