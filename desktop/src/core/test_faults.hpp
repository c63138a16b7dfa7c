#pragma once
// Faults a test run arms with the developer option --test-fault NAME, so integration tests can
// reach failure paths of the real host. Nothing is armed in normal use.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace vellam {

class TestFaults {
 public:
  TestFaults() = default;
  explicit TestFaults(std::vector<std::string> armed) : armed_(std::move(armed)) {}
  bool armed(std::string_view point) const {
    return std::find(armed_.begin(), armed_.end(), point) != armed_.end();
  }

 private:
  std::vector<std::string> armed_;
};

}  // namespace vellam
