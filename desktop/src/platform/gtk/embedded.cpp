/*
 * Links four build-time files into read-only data with the assembler's .incbin. Each file sits
 * between a start and an end symbol, and the accessors expose it as a byte span whose length is
 * end minus start.
 */
#include "platform/gtk/embedded.hpp"

// Each file is included verbatim by the assembler between a start and an end symbol.
#define VELLAM_EMBED(name, file)                                   \
  __asm__(".section .rodata\n"                                     \
          ".balign 16\n"                                           \
          ".globl vellam_embed_" #name "_start\n"                  \
          "vellam_embed_" #name "_start:\n"                        \
          ".incbin \"" file "\"\n"                                 \
          ".globl vellam_embed_" #name "_end\n"                    \
          "vellam_embed_" #name "_end:\n"                          \
          ".byte 0\n"                                              \
          ".previous\n");                                          \
  extern "C" const std::uint8_t vellam_embed_##name##_start[];     \
  extern "C" const std::uint8_t vellam_embed_##name##_end[];

// The file paths come from the VELLAM_*_FILE macros supplied at build time. The zero byte placed
// after each end symbol lies outside the span.
VELLAM_EMBED(page_pack, VELLAM_PAGE_PACK_FILE)
VELLAM_EMBED(host_api, VELLAM_HOST_API_JS_FILE)
VELLAM_EMBED(icon_128, VELLAM_ICON_128_FILE)
VELLAM_EMBED(icon_256, VELLAM_ICON_256_FILE)

namespace vellam::gtk {
namespace {

// The length is the pointer difference; for example, an end symbol 5 bytes past the start gives a
// 5-byte span.
std::span<const std::uint8_t> spanOf(const std::uint8_t* start, const std::uint8_t* end) {
  return {start, static_cast<std::size_t>(end - start)};
}

}  // namespace

std::span<const std::uint8_t> embeddedPagePack() {
  return spanOf(vellam_embed_page_pack_start, vellam_embed_page_pack_end);
}

// The script bytes are viewed as characters without copying. The data is static, so the view stays
// valid for the whole run.
std::string_view embeddedHostApiScript() {
  const auto bytes = spanOf(vellam_embed_host_api_start, vellam_embed_host_api_end);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::uint8_t> embeddedIcon128() {
  return spanOf(vellam_embed_icon_128_start, vellam_embed_icon_128_end);
}

std::span<const std::uint8_t> embeddedIcon256() {
  return spanOf(vellam_embed_icon_256_start, vellam_embed_icon_256_end);
}

}  // namespace vellam::gtk
