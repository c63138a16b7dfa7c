/*
 * Builds the content security policy text from a fixed table of directives. Each directive lists
 * abstract sources that buildCsp expands, in order, into concrete values: fixed keywords, the
 * service host forms, and the backend's command-channel and asset-scheme entries.
 */
#include "core/csp.hpp"

#include <algorithm>

#include "core/host_names.hpp"

namespace vellam {
namespace {

enum class Source { Self, DevService, ServiceHost, CommandChannel, AssetScheme, Data, Blob, AnyHttps,
                    UnsafeInline, UnsafeEval };

struct Directive {
  const char* name;
  std::vector<Source> sources;
};

// Built once on first use; the order of directives here is their order in the header value.
const std::vector<Directive>& policy() {
  static const std::vector<Directive> directives{
      {"default-src", {Source::Self}},
      {"connect-src", {Source::Self, Source::DevService, Source::ServiceHost, Source::CommandChannel}},
      {"img-src", {Source::Self, Source::AssetScheme, Source::Data, Source::Blob, Source::AnyHttps}},
      {"media-src", {Source::Self, Source::Data, Source::Blob, Source::AssetScheme}},
      {"style-src", {Source::Self, Source::UnsafeInline}},
      {"font-src", {Source::Self, Source::Data}},
      {"script-src", {Source::Self, Source::UnsafeEval}},
  };
  return directives;
}

// A linear scan that keeps first-seen order.
void appendUnique(std::vector<std::string>& out, const std::string& v) {
  if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
}

}  // namespace

BackendSources webKitGtkSources(const AppConfig& config) { return BackendSources{{}, {config.assetScheme + ":"}}; }

// Each of the Unicode and ASCII forms gets an http and an https entry; appendUnique drops repeats,
// so when both forms are equal only two entries remain.
std::vector<std::string> serviceHostSources(const std::string& host) {
  std::vector<std::string> out;
  if (host.empty()) return out;
  const HostNameForms forms = hostNameForms(host);
  if (!forms.error.empty()) return out;
  for (const auto& name : {forms.unicode, forms.ascii}) {
    appendUnique(out, "http://" + name);
    appendUnique(out, "https://" + name);
  }
  return out;
}

std::string buildCsp(const AppConfig& config, const BackendSources& backend) {
  const std::vector<std::string> service = serviceHostSources(config.serviceHost);
  std::string text;
  for (const Directive& d : policy()) {
    std::vector<std::string> values;
    for (Source s : d.sources) {
      switch (s) {
        case Source::Self: values.push_back("'self'"); break;
        case Source::DevService:
          values.push_back("http://127.0.0.1:8787");
          values.push_back("http://localhost:8787");
          break;
        // Empty when the config has no service host or an invalid one, so connect-src then carries
        // only the other sources.
        case Source::ServiceHost: values.insert(values.end(), service.begin(), service.end()); break;
        case Source::CommandChannel:
          values.insert(values.end(), backend.commandChannel.begin(), backend.commandChannel.end());
          break;
        case Source::AssetScheme:
          values.insert(values.end(), backend.assetScheme.begin(), backend.assetScheme.end());
          break;
        case Source::Data: values.push_back("data:"); break;
        case Source::Blob: values.push_back("blob:"); break;
        case Source::AnyHttps: values.push_back("https:"); break;
        case Source::UnsafeInline: values.push_back("'unsafe-inline'"); break;
        case Source::UnsafeEval: values.push_back("'unsafe-eval'"); break;
      }
    }
    // A directive with no values would still be written by its name alone; e.g. the first
    // directive gives "default-src 'self'", and each later one follows after "; ".
    if (!text.empty()) text += "; ";
    text += d.name;
    for (const auto& v : values) text += " " + v;
  }
  return text;
}

}  // namespace vellam
