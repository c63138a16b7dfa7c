/*
 * Makes ids from the floored clock (0 when it is not finite, negative or 9e15 and up) and six
 * base-36 characters, least significant first, mixed from a state each call advances by a fixed
 * step, so equal seeds repeat the sequence.
 */
#include "common/ids.hpp"

#include <cmath>

namespace vellam::common {

void IdSource::reseed(double nowMs, std::uint64_t seed) {
  nowMs_ = std::isfinite(nowMs) && nowMs >= 0 && nowMs < 9e15 ? std::floor(nowMs) : 0;
  state_ = seed ^ 0x9e3779b97f4a7c15ULL;
}

std::string IdSource::next() {
  state_ += 0x9e3779b97f4a7c15ULL;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix(6, '0');
  for (auto& ch : suffix) {
    ch = kDigits[z % 36];
    z /= 36;
  }
  return std::to_string(static_cast<long long>(nowMs_)) + "-" + suffix;
}

}  // namespace vellam::common
