/*
 * Checks the Content-Security-Policy string that buildCsp assembles from an AppConfig and a list
 * of backend sources. The fixed directives come first. The configured service host joins
 * connect-src over both http and https, in both its Unicode and punycode forms, and backend
 * entries are appended after the fixed sources. serviceHostSources normalises a host, or yields
 * nothing for an empty or invalid one.
 */
#include "core/csp.hpp"
#include "core/host_names.hpp"

#include <gtest/gtest.h>

namespace vellam {
namespace {

// A default config has no service host, so connect-src lists only 'self' and the loopback address
// on port 8787 in its two spellings.
TEST(Csp, WebKitGtkPolicyWithoutService) {
  AppConfig config;
  EXPECT_EQ(buildCsp(config, webKitGtkSources(config)),
            "default-src 'self'; "
            "connect-src 'self' http://127.0.0.1:8787 http://localhost:8787; "
            "img-src 'self' vellam-asset: data: blob: https:; "
            "media-src 'self' data: blob: vellam-asset:; "
            "style-src 'self' 'unsafe-inline'; "
            "font-src 'self' data:; "
            "script-src 'self' 'unsafe-eval'");
}

// Only the start of the punycode form is matched, so the test does not fix its exact encoding.
TEST(Csp, ServiceHostInBothSchemesAndBothForms) {
  AppConfig config;
  config.serviceHost = "栖文.example";
  const std::string csp = buildCsp(config, webKitGtkSources(config));
  EXPECT_NE(csp.find("connect-src 'self' http://127.0.0.1:8787 http://localhost:8787 "
                     "http://栖文.example https://栖文.example "
                     "http://xn--"),
            std::string::npos)
      << csp;

  // Given in punycode, the Unicode form is added; a plain host appears once per scheme.
  const auto fromAscii = serviceHostSources(hostNameForms("栖文.example").ascii);
  // Two forms times two schemes give 4 entries, and the Unicode form comes first.
  EXPECT_EQ(fromAscii.size(), 4u);
  EXPECT_EQ(fromAscii[0], "http://栖文.example");
  // A plain ASCII host is lower-cased and gives one entry per scheme.
  EXPECT_EQ(serviceHostSources("API.Example.com"),
            (std::vector<std::string>{"http://api.example.com", "https://api.example.com"}));
  EXPECT_TRUE(serviceHostSources("").empty());
  EXPECT_TRUE(serviceHostSources("bad host/").empty());
}

TEST(Csp, BackendEntriesJoinTheirDirectives) {
  AppConfig config;
  const BackendSources other{{"chan:", "http://chan.local"}, {"vellam-asset:", "http://vellam-asset.local"}};
  const std::string csp = buildCsp(config, other);
  // The trailing semicolon shows that the backend sources are the last ones in connect-src.
  EXPECT_NE(csp.find("connect-src 'self' http://127.0.0.1:8787 http://localhost:8787 chan: http://chan.local;"),
            std::string::npos);
  EXPECT_NE(csp.find("media-src 'self' data: blob: vellam-asset: http://vellam-asset.local;"), std::string::npos);
}

}  // namespace
}  // namespace vellam
