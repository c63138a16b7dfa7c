#pragma once
// Files built into the executable: the page pack, the injected page API script and the icons.
#include <cstdint>
#include <span>
#include <string_view>

namespace vellam::gtk {

std::span<const std::uint8_t> embeddedPagePack();
std::string_view embeddedHostApiScript();
std::span<const std::uint8_t> embeddedIcon128();
std::span<const std::uint8_t> embeddedIcon256();

}  // namespace vellam::gtk
