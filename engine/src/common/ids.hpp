// Entity ids in the page's format: milliseconds since the epoch, a hyphen and six base-36
// characters. The page supplies the clock and a random seed; the sequence is deterministic.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vellam::common {

class IdSource {
 public:
  void reseed(double nowMs, std::uint64_t seed);
  std::string next();

 private:
  double nowMs_ = 0;
  std::uint64_t state_ = 0x9e3779b97f4a7c15ULL;
};

// Where an operation takes the ids of the records it creates.
using NewId = std::function<std::string()>;

}  // namespace vellam::common
