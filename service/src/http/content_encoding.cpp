/*
 * Makes a request body readable according to its Content-Encoding header. The header is trimmed
 * and lowercased first. An identity body passes through unchanged, gzip is inflated by zlib with a
 * hard size cap, and any other coding is rejected.
 */
#include "http/content_encoding.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>

#include "common/text.hpp"

namespace vellam {
namespace {

std::string lower(std::string_view s) {
  std::string out = trim(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

Result<std::string> gunzip(std::string_view in, size_t maxBytes) {
  z_stream zs{};
  // 16 + MAX_WBITS makes zlib expect a gzip header and trailer rather than a bare zlib stream.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return apiError(500, "internal_error", "服务器内部错误，请稍后再试");
  std::string out;
  // Starts at four times the input, at least 64 KiB, and never more than maxBytes + 1. For a 10
  // KiB body with a 1 MiB limit that is 64 KiB. The extra byte past the limit is how an oversized
  // result is detected.
  out.resize(std::min<size_t>(std::max<size_t>(in.size() * 4, 64 * 1024), maxBytes + 1));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  size_t produced = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (produced == out.size()) {
      // A full buffer already at maxBytes + 1 means the limit was passed. The loop stops, and
      // produced > maxBytes then yields 413.
      if (out.size() > maxBytes) break;
      out.resize(std::min(out.size() * 2, maxBytes + 1));
    }
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    zs.avail_out = static_cast<uInt>(out.size() - produced);
    rc = inflate(&zs, Z_NO_FLUSH);
    produced = out.size() - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR with no output room left only means inflate needs more space, so the loop grows
    // the buffer instead of failing.
    if (rc != Z_OK && !(rc == Z_BUF_ERROR && zs.avail_out == 0)) {
      inflateEnd(&zs);
      return apiError(400, "invalid_encoding", "压缩的请求内容无法解开");
    }
    // All input was consumed while output room remained, so the stream was cut off before its end.
    if (zs.avail_in == 0 && zs.avail_out != 0) {  // the input ended inside the stream
      inflateEnd(&zs);
      return apiError(400, "invalid_encoding", "压缩的请求内容无法解开");
    }
  }
  inflateEnd(&zs);
  if (produced > maxBytes) return frameworkError(413, maxBytes);
  out.resize(produced);
  return out;
}

}  // namespace

Result<std::string> decodeRequestBody(std::string_view contentEncoding, std::string body, size_t maxBytes) {
  const std::string encoding = lower(contentEncoding);
  if (encoding.empty() || encoding == "identity") return body;
  if (encoding == "gzip" || encoding == "x-gzip") return gunzip(body, maxBytes);
  return apiError(415, "unsupported_encoding", "不支持的请求压缩格式", "请使用 gzip 或不压缩");
}

}  // namespace vellam
