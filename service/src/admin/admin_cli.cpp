/*
 * Parses the words of an admin command and hands them to one handler per group, which reads or
 * changes the repository and prints one line of outcome. runAdmin splits the arguments once into
 * positional words and --name options, then picks the handler by the first positional word. Each
 * handler checks the exact shape of its words before it touches the repository. Handlers return 0
 * when done and 1 when refused, with the reason on err. For any shape a handler does not take,
 * they print kAdminUsage on err and return 2.
 */
#include "admin/admin_cli.h"

#include <charconv>
#include <map>

#include "auth/validation.h"
#include "util/time.h"

namespace vellam {

// The help text that usage writes to err whenever a handler does not take the words it was given.
const char* const kAdminUsage = R"(用法：vellam-service [设置参数] admin <命令>
  feature list
  feature set NAME on|off [--label 名称]
  maintenance on [提示文字] | off | status
  announcement set 文字 | clear
  quote add 文字 [--category 分类] | list | remove ID
  broadcast add 文字 [--slot promo|activity|info] [--type notice|ad] [--title 标题]
                [--summary 摘要] [--body 正文] [--href 链接] [--cover 图片地址]
                [--author 作者] [--date YYYY-MM-DD] [--scheduled]
  broadcast list | remove ID
  session revoke 账号
)";

namespace {

// Positional words and --name value options of one command.
struct Words {
  std::vector<std::string> pos;
  std::map<std::string, std::string> opt;
};

// A word starting with "--" names an option and takes the next word as its value. A trailing
// option with no value gets "". A repeated option keeps its last value, because the map entry is
// overwritten. Example: quote add hi --category x gives pos = {quote, add, hi} and opt =
// {category: x}.
Words split(const std::vector<std::string>& args) {
  Words w;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) == 0) {
      const std::string name = args[i].substr(2);
      // --scheduled takes no value, so the word after it stays positional.
      if (name == "scheduled") w.opt[name] = "1";
      else if (i + 1 < args.size()) w.opt[name] = args[++i];
      else w.opt[name] = "";
    } else {
      w.pos.push_back(args[i]);
    }
  }
  return w;
}

// Succeeds only when the whole string is a base-10 integer that fits int64_t. "12x", "" and
// out-of-range numbers fail. A leading minus is accepted and a plus sign is not.
bool parseId(const std::string& s, int64_t& id) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), id);
  return ec == std::errc() && p == s.data() + s.size();
}

// The fallback is used only when the option is absent. An option given with no value yields "",
// not the fallback.
std::string opt(const Words& w, const std::string& name, std::string fallback = {}) {
  auto it = w.opt.find(name);
  return it == w.opt.end() ? std::move(fallback) : it->second;
}

// Exit status 2 marks words the command does not take.
int usage(std::ostream& err) {
  err << kAdminUsage;
  return 2;
}

int feature(const Words& w, Repository& repo, std::ostream& out, std::ostream& err) {
  if (w.pos.size() == 2 && w.pos[1] == "list") {
    for (const auto& f : repo.features()) out << (f.enabled ? "on  " : "off ") << f.name << "  " << f.label << "\n";
    return 0;
  }
  // set needs exactly four words (feature set NAME on|off), and the state must be literally on or
  // off.
  if (w.pos.size() != 4 || w.pos[1] != "set" || (w.pos[3] != "on" && w.pos[3] != "off")) return usage(err);
  std::optional<std::string> label;
  // Without --label the repository gets nullopt, not an empty label. A false result from
  // setFeature is reported as an unknown feature, with a hint to give --label.
  if (w.opt.count("label")) label = w.opt.at("label");
  if (!repo.setFeature(w.pos[2], w.pos[3] == "on", label)) {
    err << "未知的功能：" << w.pos[2] << "（新功能请同时给出 --label）\n";
    return 1;
  }
  out << "功能 " << w.pos[2] << " 已" << (w.pos[3] == "on" ? "开启" : "关闭") << "\n";
  return 0;
}

int maintenance(const Words& w, Repository& repo, std::ostream& out, std::ostream& err) {
  const std::string sub = w.pos.size() > 1 ? w.pos[1] : "";
  // "on" takes at most one text word. Without it the stored message becomes "", which replaces any
  // earlier message.
  if (sub == "on" && w.pos.size() <= 3) {
    repo.setConfigValue("maintenance.message", w.pos.size() == 3 ? w.pos[2] : "");
    repo.setConfigValue("maintenance.enabled", "1");
    out << "维护模式已开启\n";
    return 0;
  }
  if (sub == "off" && w.pos.size() == 2) {
    repo.setConfigValue("maintenance.enabled", "0");
    out << "维护模式已关闭\n";
    return 0;
  }
  if (sub == "status" && w.pos.size() == 2) {
    auto v = repo.configValues();
    // The status reads as in maintenance only when the stored flag is exactly "1".
    out << (v["maintenance.enabled"] == "1" ? "维护中" : "正常") << "  " << v["maintenance.message"] << "\n";
    return 0;
  }
  return usage(err);
}

int announcement(const Words& w, Repository& repo, std::ostream& out, std::ostream& err) {
  if (w.pos.size() == 3 && w.pos[1] == "set") {
    // The text is trimmed, so an all-blank text stores "", the same value that clear writes.
    repo.setConfigValue("announcement", trim(w.pos[2]));
    out << "公告已更新\n";
    return 0;
  }
  if (w.pos.size() == 2 && w.pos[1] == "clear") {
    repo.setConfigValue("announcement", "");
    out << "公告已清除\n";
    return 0;
  }
  return usage(err);
}

int quote(const Words& w, Repository& repo, std::ostream& out, std::ostream& err) {
  const std::string sub = w.pos.size() > 1 ? w.pos[1] : "";
  if (sub == "add" && w.pos.size() == 3) {
    const std::string text = trim(w.pos[2]);
    // The length is counted in code points after a UTF-8 check, not in bytes. For example, 200
    // Chinese characters take 600 bytes and are still accepted.
    if (text.empty() || !isValidUtf8(text) || codePointCount(text) > 200) {
      err << "标语须为 1 到 200 个字\n";
      return 1;
    }
    // The category is trimmed, and an absent --category is stored as "". The line prints the id
    // that addQuote returns.
    out << "已添加标语 #" << repo.addQuote(text, trim(opt(w, "category")), nowMs()) << "\n";
    return 0;
  }
  if (sub == "list" && w.pos.size() == 2) {
    for (const auto& q : repo.quotes())
      out << q.id << "  " << q.quote << (q.category.empty() ? "" : "  [" + q.category + "]") << "\n";
    return 0;
  }
  int64_t id = 0;
  // A remove whose ID does not parse falls through to usage (exit 2), not to a refusal.
  if (sub == "remove" && w.pos.size() == 3 && parseId(w.pos[2], id)) {
    if (!repo.removeQuote(id)) {
      err << "没有编号为 " << id << " 的标语\n";
      return 1;
    }
    out << "已删除标语 #" << id << "\n";
    return 0;
  }
  return usage(err);
}

int broadcast(const Words& w, Repository& repo, std::ostream& out, std::ostream& err) {
  const std::string sub = w.pos.size() > 1 ? w.pos[1] : "";
  if (sub == "add" && w.pos.size() == 3) {
    BroadcastRecord b;
    b.text = trim(w.pos[2]);
    // Options are read first and checked afterwards. slot defaults to info, type to notice and
    // title to the text itself.
    b.slot = opt(w, "slot", "info");
    b.type = opt(w, "type", "notice");
    b.title = opt(w, "title", b.text);
    b.summary = opt(w, "summary");
    b.body = opt(w, "body");
    b.href = opt(w, "href");
    b.coverUrl = opt(w, "cover");
    b.author = opt(w, "author");
    // Without --date, the date is the first ten characters of the ISO time of now. A given --date
    // is stored unchecked.
    b.date = opt(w, "date", isoTime(nowMs()).substr(0, 10));
    b.publishMode = w.opt.count("scheduled") ? "scheduled" : "now";
    // An unknown slot or type is a usage error (exit 2). Empty text is a refusal (exit 1).
    if (b.slot != "promo" && b.slot != "activity" && b.slot != "info") return usage(err);
    if (b.type != "notice" && b.type != "ad") return usage(err);
    if (b.text.empty()) {
      err << "广播内容不能为空\n";
      return 1;
    }
    out << "已添加广播 #" << repo.addBroadcast(b, nowMs()) << "\n";
    return 0;
  }
  if (sub == "list" && w.pos.size() == 2) {
    for (const auto& b : repo.broadcasts())
      out << b.id << "  [" << b.slot << "/" << b.type << "] " << b.title << "  " << b.date << "\n";
    return 0;
  }
  int64_t id = 0;
  if (sub == "remove" && w.pos.size() == 3 && parseId(w.pos[2], id)) {
    if (!repo.removeBroadcast(id)) {
      err << "没有编号为 " << id << " 的广播\n";
      return 1;
    }
    out << "已删除广播 #" << id << "\n";
    return 0;
  }
  return usage(err);
}

// The account is normalised before lookup, while the messages echo the words as typed. The printed
// count is what revokeSessions returns for the user, with "admin" passed alongside.
int session(const Words& w, Repository& repo, std::ostream& out, std::ostream& err) {
  if (w.pos.size() != 3 || w.pos[1] != "revoke") return usage(err);
  const auto user = repo.findUserByAccount(normaliseAccount(w.pos[2]));
  if (!user) {
    err << "找不到账号：" << w.pos[2] << "\n";
    return 1;
  }
  out << "已使 " << repo.revokeSessions(user->id, "admin", nowMs()) << " 个会话失效\n";
  return 0;
}

}  // namespace

// split separates options first, so options may appear anywhere, even before the group word.
int runAdmin(const std::vector<std::string>& args, Repository& repo, std::ostream& out, std::ostream& err) {
  const Words w = split(args);
  if (w.pos.empty()) return usage(err);
  const std::string& group = w.pos[0];
  if (group == "feature") return feature(w, repo, out, err);
  if (group == "maintenance") return maintenance(w, repo, out, err);
  if (group == "announcement") return announcement(w, repo, out, err);
  if (group == "quote") return quote(w, repo, out, err);
  if (group == "broadcast") return broadcast(w, repo, out, err);
  if (group == "session") return session(w, repo, out, err);
  return usage(err);
}

}  // namespace vellam
