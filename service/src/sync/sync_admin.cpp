/*
 * Adds the operator command that records a human review verdict on one cloud project. The verdict
 * word picks which review flags are set and how the notice is labelled. The account and the live
 * project are then checked, and the flags are written through SyncRepository::setReview. A notice
 * is added for the owner only after that write succeeds.
 */
#include "sync/sync_admin.hpp"

#include <algorithm>

#include "auth/validation.hpp"
#include "common/time.hpp"

namespace vellam {

void registerSyncAdmin(AdminCommands& admin, SyncRepository& sync, UserRepository& users, AuthRepository& auth) {
  admin.add("review",
            "  review project 账号 项目标识 pending|approve|reject-text|reject-cover [--note 说明]\n",
            [&sync, &users, &auth](const AdminWords& w, AdminIo& io) {
              // Expects exactly five words with "project" as the sub-command: the account is word
              // 2, the uid word 3 and the verdict word 4.
              if (w.pos.size() != 5 || w.sub() != "project") return kAdminUsage;
              const std::string& verdict = w.pos[4];
              const std::string note = w.option("note");
              ReviewFlags f;
              NoticeRecord n;
              n.kindLabel = "正文";
              if (verdict == "pending") {
                f.pending = true;
                f.message = note.empty() ? "内容审核中" : note;
                n.status = "pending";
              } else if (verdict == "approve") {
                // approve leaves every flag false and both messages empty, which clears any
                // earlier pending state or rejection.
                n.status = "approved";
              } else if (verdict == "reject-text") {
                f.textRejected = true;
                f.message = note.empty() ? "审核未通过" : note;
                n.status = "rejected";
              } else if (verdict == "reject-cover") {
                f.coverRejected = true;
                f.coverMessage = note.empty() ? "审核未通过" : note;
                n.status = "rejected";
                n.kindLabel = "书封";
              } else {
                return kAdminUsage;
              }
              const auto user = auth.findUserByAccount(normaliseAccount(w.pos[2]));
              if (!user) {
                io.err << "找不到账号：" << w.pos[2] << "\n";
                return kAdminRefused;
              }
              const std::string& uid = w.pos[3];
              // The live-project list supplies the project's name for the notice; setReview alone
              // only reports whether the project exists.
              const auto project = sync.list(user->id);
              const auto it = std::find_if(project.begin(), project.end(),
                                           [&](const CloudEntry& e) { return e.projectUid == uid; });
              if (it == project.end() || !sync.setReview(user->id, uid, f)) {
                io.err << "该账号没有云端项目：" << uid << "\n";
                return kAdminRefused;
              }
              const int64_t now = nowMs();
              f.projectUid = uid;
              n.resourceLabel = it->name;
              n.previewText = it->name;
              // Only rejections pass the operator's note to the owner, and a pending notice gets
              // no reviewed time.
              n.reviewerNote = n.status == "rejected" ? note : "";
              if (n.status != "pending") n.reviewedAt = now;
              n.createdAt = now;
              users.addNotice(user->id, n);
              io.out << "已记录审核结果：" << it->name << " · " << verdict << "\n";
              return kAdminDone;
            });
}

}  // namespace vellam
