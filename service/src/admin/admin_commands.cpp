/*
 * Keeps a registry of admin command groups, each with a name, its lines of help text and a run
 * function. run splits the arguments once and gives them to the first group whose name matches the
 * first positional word. When the status is kAdminUsage, run writes the full help, built from
 * every group's lines, to err. addList wraps a group's own add handler with the shared list and
 * remove handling, driven by the AdminList callbacks.
 */
#include "admin/admin_commands.hpp"

#include <charconv>

namespace vellam {
namespace {

constexpr const char* kUsageHead = "用法：vellam-service [设置参数] admin <命令>\n";

// Accepts only a whole base-10 int64_t: "7x", "" and overflow fail, a leading minus passes.
bool parseId(const std::string& s, int64_t& id) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), id);
  return ec == std::errc() && p == s.data() + s.size();
}

// list needs exactly two words. remove needs exactly three, with a numeric ID. Anything else
// returns kAdminUsage, and run then prints the help.
int listOrRemove(const AdminWords& w, const AdminList& list, AdminIo& io) {
  if (w.sub() == "list" && w.pos.size() == 2) {
    for (const auto& [id, description] : list.items()) io.out << id << "  " << description << "\n";
    return kAdminDone;
  }
  int64_t id = 0;
  if (w.sub() != "remove" || w.pos.size() != 3 || !parseId(w.pos[2], id)) return kAdminUsage;
  if (!list.remove(id)) {
    io.err << "没有编号为 " << id << " 的" << list.noun << "\n";
    return kAdminRefused;
  }
  io.out << "已删除" << list.noun << " #" << id << "\n";
  return kAdminDone;
}

}  // namespace

AdminWords AdminWords::split(const std::vector<std::string>& args) {
  AdminWords w;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) == 0) {
      const std::string name = args[i].substr(2);
      // These two flags never consume the next word. Any other option takes the following word as
      // its value, or "" at the end.
      if (name == "scheduled" || name == "no-key") w.opts[name] = "1";  // bare flags
      else if (i + 1 < args.size()) w.opts[name] = args[++i];
      else w.opts[name] = "";
    } else {
      w.pos.push_back(args[i]);
    }
  }
  return w;
}

std::string AdminWords::option(const std::string& name, std::string fallback) const {
  const auto it = opts.find(name);
  return it == opts.end() ? std::move(fallback) : it->second;
}

void AdminCommands::add(std::string group, std::string usage, AdminRun run) {
  groups_.push_back(Group{std::move(group), std::move(usage), std::move(run)});
}

// The add handler runs only for exactly three words (group add TEXT). An add with more words goes
// to listOrRemove, which returns kAdminUsage.
void AdminCommands::addList(std::string group, std::string usage, AdminRun add, AdminList list) {
  this->add(std::move(group), std::move(usage),
            [add = std::move(add), list = std::move(list)](const AdminWords& w, AdminIo& io) {
              if (w.sub() == "add" && w.pos.size() == 3) return add(w, io);
              return listOrRemove(w, list, io);
            });
}

// No words, an unknown group, or a group returning kAdminUsage all lead to the help text on err.
// Groups therefore never print it themselves.
int AdminCommands::run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) const {
  const AdminWords words = AdminWords::split(args);
  AdminIo io{out, err};
  int status = kAdminUsage;
  if (!words.pos.empty())
    for (const auto& g : groups_)
      if (g.name == words.pos[0]) {
        // The first group with a matching name wins, so a later group registered under the same
        // name is never reached.
        status = g.run(words, io);
        break;
      }
  if (status == kAdminUsage) err << usage();
  return status;
}

std::string AdminCommands::usage() const {
  std::string text = kUsageHead;
  for (const auto& g : groups_) text += g.usage;
  return text;
}

}  // namespace vellam
