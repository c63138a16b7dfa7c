#pragma once
// `vellam-service admin ...`: changes to the stored configuration, quotes,
// broadcasts and sessions from the command line. Returns the exit status.
#include <ostream>
#include <string>
#include <vector>

#include "db/repository.h"

namespace vellam {

int runAdmin(const std::vector<std::string>& args, Repository& repo, std::ostream& out, std::ostream& err);
extern const char* const kAdminUsage;

}  // namespace vellam
