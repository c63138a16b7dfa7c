/*
 * Gives the retreat tests a fixture: a writing window "studio" on the primary of three 4K monitors
 * at scale 2. It also holds a controller over the fake host's windows and config, and a helper
 * that lists existing shield windows.
 */
#pragma once
// A writing window "studio" on the first of three 4K monitors at scale 2, for the retreat tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/retreat_controller.hpp"
#include "support/fake_host.hpp"

namespace vellam::testing {

inline MonitorInfo monitor(std::string name, int x, bool primary = false) {
  return {std::move(name), MonitorGeometry{x, 0, 3840, 2160, 2.0}, primary};
}

class RetreatTest : public ::testing::Test {
 protected:
  RetreatTest() {
    host_.windows.windows["studio"];
    host_.windows.monitorList = {monitor("DP-1", 0, true), monitor("HDMI-1", 1920), monitor("HDMI-2", 3840)};
    host_.windows.windowMonitors["studio"] = host_.windows.monitorList[0];
  }
  FakeWindow& studio() { return host_.windows.windows.at("studio"); }
  // Map order keeps the returned labels sorted, e.g. retreat-shield-1 before retreat-shield-2.
  std::vector<std::string> shields() {
    std::vector<std::string> labels;
    for (const auto& [label, w] : host_.windows.windows) {
      if (label.starts_with("retreat-shield-")) labels.push_back(label);
    }
    return labels;
  }

  FakeHost host_;
  retreat::RetreatController controller_{host_.windows, host_.config};
};

}  // namespace vellam::testing
