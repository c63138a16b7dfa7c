/*
 * Tests build_csp, which assembles the content security policy from the config and a list of
 * backend sources. Also tests the service-host helpers, which add a configured host to connect-src
 * under both http and https, in both ASCII and Unicode form.
 */
#include "lib/csp.hpp"
#include "lib/host_names.hpp"

#include <gtest/gtest.h>

namespace vellam {
namespace {

// With the default config, connect-src holds only the local service on port 8787, under both
// loopback names.
TEST(Csp, WebKitGtkPolicyWithoutService) {
  AppConfig config;
  EXPECT_EQ(build_csp(config, webkitgtk_sources(config)),
            "default-src 'self'; "
            "connect-src 'self' http://127.0.0.1:8787 http://localhost:8787; "
            "img-src 'self' vellam-asset: data: blob: https:; "
            "media-src 'self' data: blob: vellam-asset:; "
            "style-src 'self' 'unsafe-inline'; "
            "font-src 'self' data:; "
            "script-src 'self' 'unsafe-eval'");
}

TEST(Csp, ServiceHostInBothSchemesAndBothForms) {
  AppConfig config;
  config.service_host = "栖文.example";
  const std::string csp = build_csp(config, webkitgtk_sources(config));
  EXPECT_NE(csp.find("connect-src 'self' http://127.0.0.1:8787 http://localhost:8787 "
                     "http://栖文.example https://栖文.example "
                     "http://xn--"),
            std::string::npos)
      << csp;

  // Given in punycode, the Unicode form is added; a plain host appears once per scheme.
  const auto from_ascii = service_host_sources(host_name_forms("栖文.example").ascii);
  // A punycode host that differs from its Unicode form gives four entries, two per scheme, with
  // the Unicode form first.
  EXPECT_EQ(from_ascii.size(), 4u);
  EXPECT_EQ(from_ascii[0], "http://栖文.example");
  EXPECT_EQ(service_host_sources("API.Example.com"),
            (std::vector<std::string>{"http://api.example.com", "https://api.example.com"}));
  EXPECT_TRUE(service_host_sources("").empty());
  // A plain host is lowercased and appears once per scheme; an empty or invalid host adds nothing.
  EXPECT_TRUE(service_host_sources("bad host/").empty());
}

TEST(Csp, BackendEntriesJoinTheirDirectives) {
  AppConfig config;
  // Each backend pair gives a scheme source and an http form. Here the channel pair ends in
  // connect-src and the asset pair in media-src.
  const BackendSources other{{"chan:", "http://chan.local"}, {"vellam-asset:", "http://vellam-asset.local"}};
  const std::string csp = build_csp(config, other);
  EXPECT_NE(csp.find("connect-src 'self' http://127.0.0.1:8787 http://localhost:8787 chan: http://chan.local;"),
            std::string::npos);
  EXPECT_NE(csp.find("media-src 'self' data: blob: vellam-asset: http://vellam-asset.local;"), std::string::npos);
}

}  // namespace
}  // namespace vellam
