/*
 * Registers four admin command groups that edit the remote configuration through ConfigRepository:
 * feature switches, maintenance mode, the announcement and broadcast items. Each handler checks
 * the positional words of AdminWords, reads any --options, writes its reply to the AdminIo streams
 * and returns kAdminDone, kAdminUsage for a wrong shape or kAdminRefused for a rejected value.
 * Each successful write goes through a repository method that also bumps the stored version, which
 * is how ConfigService notices the change.
 */
#include "config/config_admin.hpp"

#include "common/text.hpp"
#include "common/time.hpp"

namespace vellam {
namespace {

int feature(const AdminWords& w, AdminIo& io, ConfigRepository& repo) {
  // The bare form, as in "feature list", is exactly two words.
  if (w.pos.size() == 2 && w.sub() == "list") {
    for (const auto& f : repo.features()) io.out << (f.enabled ? "on  " : "off ") << f.name << "  " << f.label << "\n";
    return kAdminDone;
  }
  // "set" needs exactly NAME and on|off, so "feature set map off" is four words; anything else is
  // a usage error.
  if (w.pos.size() != 4 || w.sub() != "set" || (w.pos[3] != "on" && w.pos[3] != "off")) return kAdminUsage;
  std::optional<std::string> label;
  // With --label, setFeature may create a new switch. Without it, only an existing switch is
  // updated, so a false result means the name is unknown.
  if (w.has("label")) label = w.option("label");
  if (!repo.setFeature(w.pos[2], w.pos[3] == "on", label)) {
    io.err << "未知的功能：" << w.pos[2] << "（新功能请同时给出 --label）\n";
    return kAdminRefused;
  }
  io.out << "功能 " << w.pos[2] << " 已" << (w.pos[3] == "on" ? "开启" : "关闭") << "\n";
  return kAdminDone;
}

int maintenance(const AdminWords& w, AdminIo& io, ConfigRepository& repo) {
  if (w.sub() == "on" && w.pos.size() <= 3) {
    // The message is optional: "maintenance on" stores an empty one. Message and flag are two
    // separate writes, and each bumps the version.
    repo.setConfigValue("maintenance.message", w.pos.size() == 3 ? w.pos[2] : "");
    repo.setConfigValue("maintenance.enabled", "1");
    io.out << "维护模式已开启\n";
    return kAdminDone;
  }
  if (w.sub() == "off" && w.pos.size() == 2) {
    repo.setConfigValue("maintenance.enabled", "0");
    io.out << "维护模式已关闭\n";
    return kAdminDone;
  }
  if (w.sub() == "status" && w.pos.size() == 2) {
    auto v = repo.configValues();
    // configValues returns its own map, so operator[] on a missing key only inserts an empty
    // string into this copy.
    io.out << (v["maintenance.enabled"] == "1" ? "维护中" : "正常") << "  " << v["maintenance.message"] << "\n";
    return kAdminDone;
  }
  return kAdminUsage;
}

int announcement(const AdminWords& w, AdminIo& io, ConfigRepository& repo) {
  if (w.pos.size() == 3 && w.sub() == "set") {
    repo.setConfigValue("announcement", trim(w.pos[2]));
    io.out << "公告已更新\n";
    return kAdminDone;
  }
  if (w.pos.size() == 2 && w.sub() == "clear") {
    repo.setConfigValue("announcement", "");
    io.out << "公告已清除\n";
    return kAdminDone;
  }
  return kAdminUsage;
}

// Options are read first and validated afterwards. An unknown slot or type is a usage error, and
// empty text after trimming is refused.
int addBroadcast(const AdminWords& w, AdminIo& io, ConfigRepository& repo) {
  BroadcastRecord b;
  b.text = trim(w.pos[2]);
  b.slot = w.option("slot", "info");
  b.type = w.option("type", "notice");
  // The title defaults to the text, and the date defaults to the first ten characters of isoTime,
  // i.e. today's UTC date as YYYY-MM-DD.
  b.title = w.option("title", b.text);
  b.summary = w.option("summary");
  b.body = w.option("body");
  b.href = w.option("href");
  b.coverUrl = w.option("cover");
  b.author = w.option("author");
  b.date = w.option("date", isoTime(nowMs()).substr(0, 10));
  // A bare --scheduled flag is enough; it takes no value.
  b.publishMode = w.has("scheduled") ? "scheduled" : "now";
  if (b.slot != "promo" && b.slot != "activity" && b.slot != "info") return kAdminUsage;
  if (b.type != "notice" && b.type != "ad") return kAdminUsage;
  if (b.text.empty()) {
    io.err << "广播内容不能为空\n";
    return kAdminRefused;
  }
  io.out << "已添加广播 #" << repo.addBroadcast(b, nowMs()) << "\n";
  return kAdminDone;
}

}  // namespace

// The lambdas capture repo by reference, so the repository must outlive the registered commands.
void registerConfigAdmin(AdminCommands& admin, ConfigRepository& repo) {
  admin.add("feature", "  feature list\n  feature set NAME on|off [--label 名称]\n",
            [&repo](const AdminWords& w, AdminIo& io) { return feature(w, io, repo); });
  admin.add("maintenance", "  maintenance on [提示文字] | off | status\n",
            [&repo](const AdminWords& w, AdminIo& io) { return maintenance(w, io, repo); });
  admin.add("announcement", "  announcement set 文字 | clear\n",
            [&repo](const AdminWords& w, AdminIo& io) { return announcement(w, io, repo); });
  admin.addList(
      "broadcast",
      "  broadcast add 文字 [--slot promo|activity|info] [--type notice|ad] [--title 标题]\n"
      "                [--summary 摘要] [--body 正文] [--href 链接] [--cover 图片地址]\n"
      "                [--author 作者] [--date YYYY-MM-DD] [--scheduled]\n"
      "  broadcast list | remove ID\n",
      [&repo](const AdminWords& w, AdminIo& io) { return addBroadcast(w, io, repo); },
      AdminList{"广播",
                [&repo] {
                  // Each broadcast is listed under its id as "[slot/type] title  date", in the id
                  // order that broadcasts() returns.
                  std::vector<std::pair<int64_t, std::string>> items;
                  for (const auto& b : repo.broadcasts())
                    items.emplace_back(b.id, "[" + b.slot + "/" + b.type + "] " + b.title + "  " + b.date);
                  return items;
                },
                [&repo](int64_t id) { return repo.removeBroadcast(id); }});
}

}  // namespace vellam
