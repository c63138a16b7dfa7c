#pragma once
// A fixture for one command group: its commands registered over FakeHost (with the main window
// "studio" present) and run through the router, as a page's call would be.
#include <gtest/gtest.h>

#include <string>

#include "commands/host_services.hpp"
#include "core/command_router.hpp"
#include "core/grants.hpp"
#include "support/fake_host.hpp"

namespace vellam::testing {

template <void (*Register)(CommandRegistry&, HostServices&)>
class CommandGroupTest : public ::testing::Test {
 protected:
  CommandGroupTest() : router_(registry_, defaultGrantPatterns(), host_.config.appOrigin) {
    host_.windows.windows["studio"];
    Register(registry_, host_.services);
  }

  CommandResult call(const std::string& name, nlohmann::json args, const std::string& caller = "studio") {
    return router_.run({name, std::move(args), caller});
  }

  FakeHost host_;
  CommandRegistry registry_;
  CommandRouter router_;
};

}  // namespace vellam::testing
