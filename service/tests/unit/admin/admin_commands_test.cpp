/*
 * Tests the admin command dispatcher through a fixture that registers one list group backed by an
 * in-memory vector and one plain command that always answers with the usage status. Each test
 * passes argument vectors to run, which captures standard output and error in string streams and
 * returns them with the status. The list group's listing and removal come from its AdminList
 * getter and remover, while only its add handler sees the parsed words.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "admin/admin_commands.hpp"

using namespace vellam;

namespace {

// A list group over an in-memory list, as the quote and broadcast groups are over their tables.
struct Fixture {
  // Rows keyed by id; the second holds double spaces and brackets, so the listing check shows the
  // text is printed as it stands after the id.
  std::vector<std::pair<int64_t, std::string>> items = {{1, "落笔"}, {2, "成文  [远方]"}};
  std::vector<std::string> added;
  AdminCommands commands;

  Fixture() {
    commands.addList(
        "thing", "  thing add 文字 | list | remove ID\n",
        [this](const AdminWords& w, AdminIo& io) {
          // Word 2 is the text after "thing add"; joining it with the category option and the
          // scheduled flag gives one comparable string per call, with an empty middle field when
          // no category is given.
          added.push_back(w.pos[2] + "|" + w.option("category") + "|" + (w.has("scheduled") ? "s" : "-"));
          io.out << "added\n";
          return kAdminDone;
        },
        AdminList{"东西", [this] { return items; },
                  [this](int64_t id) { return std::erase_if(items, [id](const auto& i) { return i.first == id; }) > 0; }});
    // Returning kAdminUsage from a handler makes the dispatcher print the whole help, as the third
    // test expects for {"other"}.
    commands.add("other", "  other\n", [](const AdminWords&, AdminIo&) { return kAdminUsage; });
  }

  struct Outcome {
    int status;
    std::string out, err;
  };
  // Fresh streams per call, so each Outcome holds only that run's output.
  Outcome run(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = commands.run(args, out, err);
    return {status, out.str(), err.str()};
  }
};

}  // namespace

TEST(AdminCommands, ListGroupsShareListingAndRemoving) {
  Fixture f;
  // Each item is its id, two spaces and its text, one line each, in vector order.
  EXPECT_EQ(f.run({"thing", "list"}).out, "1  落笔\n2  成文  [远方]\n");

  const auto removed = f.run({"thing", "remove", "2"});
  EXPECT_EQ(removed.status, kAdminDone);
  EXPECT_EQ(removed.out, "已删除东西 #2\n");
  EXPECT_EQ(f.run({"thing", "list"}).out, "1  落笔\n");

  // Removing id 2 again makes the remover return false: status kAdminRefused, the message on err
  // and nothing on out.
  const auto missing = f.run({"thing", "remove", "2"});
  EXPECT_EQ(missing.status, kAdminRefused);
  EXPECT_EQ(missing.err, "没有编号为 2 的东西\n");
  EXPECT_EQ(missing.out, "");
}

TEST(AdminCommands, AddTakesOneTextAndItsOptions) {
  Fixture f;
  EXPECT_EQ(f.run({"thing", "add", "新句", "--category", "远方", "--scheduled"}).status, kAdminDone);
  // The flag still counts when it comes before the subcommand; no category is given, so that field
  // is empty.
  EXPECT_EQ(f.run({"thing", "--scheduled", "add", "再一句"}).status, kAdminDone);
  EXPECT_EQ(f.added, (std::vector<std::string>{"新句|远方|s", "再一句||s"}));
  // add takes exactly one text word: none or two both give usage, and neither reaches the handler,
  // as the size check after shows.
  EXPECT_EQ(f.run({"thing", "add"}).status, kAdminUsage);
  EXPECT_EQ(f.run({"thing", "add", "a", "b"}).status, kAdminUsage);
  EXPECT_EQ(f.added.size(), 2u);
}

TEST(AdminCommands, WordsNoGroupTakesPrintTheWholeHelp) {
  Fixture f;
  // Empty args, an unknown group, a group with no subcommand, remove without an id, a non-numeric
  // id, a partly numeric id, list with a trailing word, and a handler that itself returns usage.
  const std::vector<std::vector<std::string>> refused = {
      {}, {"nope"}, {"thing"}, {"thing", "remove"}, {"thing", "remove", "x"}, {"thing", "remove", "3x"},
      {"thing", "list", "extra"}, {"other"}};
  for (const auto& args : refused) {
    const auto r = f.run(args);
    EXPECT_EQ(r.status, kAdminUsage) << ::testing::PrintToString(args);
    // The help is the fixed header followed by each registered help text in registration order.
    EXPECT_EQ(r.err, "用法：vellam-service [设置参数] admin <命令>\n  thing add 文字 | list | remove ID\n  other\n");
    EXPECT_EQ(r.out, "");
  }
  // No refused run removed a row.
  EXPECT_EQ(f.items.size(), 2u);
}
