/*
 * Maps a path's extension to a content type through a fixed table built on the first call. Unknown
 * extensions, and names with no dot, give "application/octet-stream".
 */
#include "core/mime.hpp"

#include <algorithm>
#include <cctype>
#include <map>

namespace vellam {

std::string mimeTypeFor(std::string_view path) {
  static const std::map<std::string, std::string, std::less<>> types{
      {"html", "text/html; charset=utf-8"},        {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},    {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},          {"json", "application/json"},
      {"map", "application/json"},                 {"webmanifest", "application/manifest+json"},
      {"wasm", "application/wasm"},                {"txt", "text/plain; charset=utf-8"},
      {"md", "text/markdown; charset=utf-8"},      {"xml", "application/xml"},
      {"svg", "image/svg+xml"},                    {"png", "image/png"},
      {"jpg", "image/jpeg"},                       {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},                        {"webp", "image/webp"},
      {"avif", "image/avif"},                      {"bmp", "image/bmp"},
      {"ico", "image/x-icon"},                     {"woff", "font/woff"},
      {"woff2", "font/woff2"},                     {"ttf", "font/ttf"},
      {"otf", "font/otf"},                         {"pdf", "application/pdf"},
      {"mp3", "audio/mpeg"},                       {"ogg", "audio/ogg"},
      {"wav", "audio/wav"},                        {"mp4", "video/mp4"},
      {"webm", "video/webm"},
  };
  // Only the last path segment is searched for a dot, so "v1.2/readme" has no extension rather
  // than "2/readme".
  const auto slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  // Each name is judged by its last dot only: "a.tar.gz" looks up "gz", and a trailing dot gives
  // an empty extension; neither is in the table.
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  // Lower-casing lets "LOGO.PNG" map to image/png.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

}  // namespace vellam
