/*
 * Tests the URL helpers. originOf reduces a URL to its lowercase scheme and host. pathUnderOrigin
 * turns a URL under a given origin into a decoded relative path. isExternalUrlAllowed decides
 * which links may be opened outside the app.
 */
#include "core/url.hpp"

#include <gtest/gtest.h>

namespace vellam {
namespace {

TEST(Url, OriginOfHierarchicalUrlsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"vellam://app/index.html?x=1#y", "vellam://app"},
      {"VELLAM://App/", "vellam://app"},
      {"http://127.0.0.1:8787/api", "http://127.0.0.1:8787"},
      {"http://user@evil.example/x", "http://evil.example"},
      {"vellam://app.evil/index.html", "vellam://app.evil"},
      {"about:blank", ""},
      {"data:text/html,hi", ""},
      {"", ""},
      {"1http://x/", ""},
  };
  // User info is dropped and the host is kept whole, so a host that merely starts with "app" keeps
  // its own origin. URLs without an authority, and a scheme starting with a digit, give the empty
  // string.
  for (const auto& [url, origin] : cases) EXPECT_EQ(originOf(url), origin) << url;
}

TEST(Url, PathUnderOriginIsDecodedAndChecked) {
  EXPECT_EQ(pathUnderOrigin("vellam://app/assets/%E6%A0%96.js?v=1", "vellam://app"), "assets/栖.js");
  EXPECT_EQ(pathUnderOrigin("vellam://app/", "vellam://app"), "");
  // A plain prefix match is not enough, so "appx" is not under "app". Invalid escapes, an
  // incomplete escape and an encoded NUL also give nullopt.
  EXPECT_EQ(pathUnderOrigin("vellam://appx/index.html", "vellam://app"), std::nullopt);
  EXPECT_EQ(pathUnderOrigin("vellam://app/%zz", "vellam://app"), std::nullopt);
  EXPECT_EQ(pathUnderOrigin("vellam://app/a%00b", "vellam://app"), std::nullopt);
  EXPECT_EQ(pathUnderOrigin("vellam://app/a%2", "vellam://app"), std::nullopt);
}

TEST(Url, ExternalLinksAllowOnlyWebMailAndPhone) {
  for (const char* ok : {"https://example.com/a?b=c", "http://example.com", "mailto:a@b.c", "tel:+8610123",
                         "HTTPS://EXAMPLE.COM"}) {
    EXPECT_TRUE(isExternalUrlAllowed(ok)) << ok;
  }
  // Refused: other schemes, a missing host, no slashes after the scheme, an empty mailto, a space
  // in the host, a control character, and the empty string.
  for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "vellam://app/index.html", "https://",
                          "https:example.com", "mailto:", "https://exa mple.com", "https://a.com/\n",
                          "ftp://example.com", ""}) {
    EXPECT_FALSE(isExternalUrlAllowed(bad)) << bad;
  }
}

}  // namespace
}  // namespace vellam
