#pragma once
// Files built into the executable: the page pack, the injected page API script and the icons.
#include <cstdint>
#include <span>
#include <string_view>

namespace vellam::gtk {

std::span<const std::uint8_t> embedded_page_pack();
std::string_view embedded_host_api_script();
std::span<const std::uint8_t> embedded_icon_128();
std::span<const std::uint8_t> embedded_icon_256();

}  // namespace vellam::gtk
