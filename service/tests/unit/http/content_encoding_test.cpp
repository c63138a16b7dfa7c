/*
 * Checks how request bodies are decoded by Content-Encoding: plain bodies pass through, gzip
 * bodies are inflated against a byte limit, and broken or unsupported encodings are refused with
 * distinct statuses. A local helper gzips test data with zlib.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "http/content_encoding.hpp"

using namespace vellam;

namespace {

// Adding 16 to MAX_WBITS makes zlib write a gzip wrapper rather than a raw zlib stream, which
// matches what a gzip Content-Encoding carries.
std::string gzipped(const std::string& text) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the whole output, so a single deflate call with Z_FINISH
  // completes, and the string is then trimmed to total_out.
  std::string out(deflateBound(&zs, text.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace

TEST(ContentEncoding, InflatesGzipWithinTheLimit) {
  // 300000 spaces compress to a few hundred bytes, so the limit is checked against the inflated
  // size, not the size on the wire.
  const std::string body = R"({"project":{"name":"长夜行"}})" + std::string(300000, ' ');
  auto plain = decodeRequestBody("", body, 1 << 20);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, body);
  // The encoding name is expected to be trimmed and matched without regard to case.
  auto inflated = decodeRequestBody(" GZIP ", gzipped(body), 1 << 20);
  ASSERT_TRUE(inflated);
  EXPECT_EQ(*inflated, body);
  // Exactly at the limit passes; one byte more is refused.
  EXPECT_TRUE(decodeRequestBody("gzip", gzipped(body), body.size()));
  // The limit is one byte below the inflated length, so the refusal must be 413 rather than a
  // decode error.
  auto over = decodeRequestBody("gzip", gzipped(body), body.size() - 1);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().status, 413);
}

// A body that is not gzip and a gzip stream cut in half both give 400; encodings other than gzip
// give 415 even when the body is present.
TEST(ContentEncoding, RefusesBrokenAndUnknownEncodings) {
  const std::string whole = gzipped(std::string(5000, 'x'));
  const struct {
    const char* encoding;
    std::string body;
    int status;
  } cases[] = {
      {"gzip", "not gzip", 400},
      {"gzip", whole.substr(0, whole.size() / 2), 400},  // cut short
      {"br", "x", 415},
      {"deflate", "x", 415},
  };
  for (const auto& c : cases) {
    auto r = decodeRequestBody(c.encoding, c.body, 1 << 20);
    ASSERT_FALSE(r) << c.encoding;
    EXPECT_EQ(r.error().status, c.status) << c.encoding;
  }
}
