/*
 * Registers the quote admin group: add validates the trimmed text and stores it with an optional
 * trimmed category, list shows each quote by id with its category in brackets, and remove deletes
 * by id. Each handler captures the repository by reference, so it must outlive the admin commands.
 */
#include "quotes/quote_admin.hpp"

#include "common/text.hpp"
#include "common/time.hpp"

namespace vellam {

void registerQuoteAdmin(AdminCommands& admin, QuoteRepository& repo) {
  auto add = [&repo](const AdminWords& w, AdminIo& io) {
    const std::string text = trim(w.pos[2]);
    // The limit counts code points, so 200 Chinese characters pass although they take 600 bytes.
    if (text.empty() || !isValidUtf8(text) || codePointCount(text) > 200) {
      io.err << "标语须为 1 到 200 个字\n";
      return kAdminRefused;
    }
    io.out << "已添加标语 #" << repo.addQuote(text, trim(w.option("category")), nowMs()) << "\n";
    return kAdminDone;
  };
  auto items = [&repo] {
    std::vector<std::pair<int64_t, std::string>> out;
    for (const auto& q : repo.quotes())
      out.emplace_back(q.id, q.quote + (q.category.empty() ? "" : "  [" + q.category + "]"));
    return out;
  };
  admin.addList("quote", "  quote add 文字 [--category 分类] | list | remove ID\n", add,
                AdminList{"标语", items, [&repo](int64_t id) { return repo.removeQuote(id); }});
}

}  // namespace vellam
