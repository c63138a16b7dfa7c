#pragma once
// `vellam-service admin <group> ...`: the command line that changes stored
// configuration, quotes, broadcasts and sessions. Each domain adds its groups;
// a group prints one line of outcome and returns the exit status: 0 done,
// 1 refused with a reason on `err`, 2 for words it does not take (the help
// text then goes to `err`).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vellam {

inline constexpr int kAdminDone = 0;
inline constexpr int kAdminRefused = 1;
inline constexpr int kAdminUsage = 2;

// The words of one command: positional ones (the group first) and --name
// value options (--scheduled and --no-key are bare flags).
struct AdminWords {
  std::vector<std::string> pos;
  std::map<std::string, std::string> opts;

  static AdminWords split(const std::vector<std::string>& args);
  bool has(const std::string& name) const { return opts.count(name) > 0; }
  std::string option(const std::string& name, std::string fallback = {}) const;
  // The second word ("list", "add", ...), "" when absent.
  std::string sub() const { return pos.size() > 1 ? pos[1] : std::string(); }
};

struct AdminIo {
  std::ostream& out;
  std::ostream& err;
};

using AdminRun = std::function<int(const AdminWords& words, AdminIo& io)>;

// A stored list that `<group> list` prints as "ID  description" lines and
// `<group> remove ID` removes from, naming items by `noun` in its answers.
struct AdminList {
  std::string noun;
  std::function<std::vector<std::pair<int64_t, std::string>>()> items;
  std::function<bool(int64_t id)> remove;
};

class AdminCommands {
 public:
  // `usage` is the group's lines of the help text.
  void add(std::string group, std::string usage, AdminRun run);
  // A list group: `add` handles "<group> add ...", the rest is the shared list and remove.
  void addList(std::string group, std::string usage, AdminRun add, AdminList list);

  int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) const;
  std::string usage() const;

 private:
  struct Group {
    std::string name;
    std::string usage;
    AdminRun run;
  };
  std::vector<Group> groups_;
};

}  // namespace vellam
