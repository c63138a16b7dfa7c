// The backups' byte path on the page scheme: who may use it, and what it accepts.
#include "commands/backups/backup_route.hpp"

#include <gtest/gtest.h>

namespace vellam {
namespace {

using backups::RouteAction;
using backups::RouteRequest;

// The policy holds the main window's label, the origin it must show and the largest body accepted,
// which the too-big case probes at 1001.
const backups::RoutePolicy kPolicy{"studio", "vellam://app", 1000};
constexpr const char* kFile = "20261215T040000000Z.vellam";

// The default request is a POST from the main window to a project path, with matching window
// origin and Origin header and a body exactly at the limit.
RouteRequest upload(std::string_view path = "__host/backups/p_1") {
  RouteRequest r;
  r.method = "POST";
  r.path = path;
  r.windowLabel = "studio";
  r.windowOrigin = "vellam://app";
  r.originHeader = "vellam://app";
  r.contentLength = 1000;
  return r;
}

// Reads are GETs on a file path below the project, carrying no body length.
RouteRequest download(std::string_view path) {
  RouteRequest r = upload(path);
  r.method = "GET";
  r.originHeader.reset();  // a same-origin GET sends none
  r.contentLength.reset();
  return r;
}

TEST(BackupRoute, TheMainWindowSavesAndReads) {
  const auto save = backups::checkBackupRoute(upload(), kPolicy);
  ASSERT_TRUE(save.ok()) << save.error;
  // A POST to a project path is a save, and the project id comes from the path's last segment.
  EXPECT_EQ(save.action, RouteAction::Save);
  EXPECT_EQ(save.projectId, "p_1");

  const std::string path = std::string("__host/backups/p_1/") + kFile;
  const auto read = backups::checkBackupRoute(download(path), kPolicy);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.action, RouteAction::Read);
  EXPECT_EQ(read.fileName, kFile);

  RouteRequest unknownLength = upload();  // a streamed body: the limit is kept while reading
  unknownLength.contentLength.reset();
  EXPECT_TRUE(backups::checkBackupRoute(unknownLength, kPolicy).ok());
}

TEST(BackupRoute, RefusesEverythingElse) {
  const std::string filePath = std::string("__host/backups/p_1/") + kFile;
  struct Case {
    const char* name;
    RouteRequest request;
    int status;
  };
  std::vector<Case> cases;
  // Each case starts from an upload, or the request given, applies one change and records the
  // status it expects.
  const auto with = [&](const char* name, int status, auto change, RouteRequest r = upload()) {
    change(r);
    cases.push_back({name, r, status});
  };
  with("another window", 403, [](RouteRequest& r) { r.windowLabel = "tool-correct"; });
  with("no window (a request the host cannot place)", 403, [](RouteRequest& r) { r.windowLabel.reset(); });
  with("the main window showing another origin", 403, [](RouteRequest& r) { r.windowOrigin = "https://example.com"; });
  with("a request from another origin", 403, [](RouteRequest& r) { r.originHeader = "null"; });
  // Path and id problems answer 400, while window and origin problems answer 403.
  with("a bad project id", 400, [](RouteRequest& r) { r.path = "__host/backups/.."; });
  with("an empty project id", 400, [](RouteRequest& r) { r.path = "__host/backups/"; });
  with("a project id too long", 400, [](RouteRequest&) {}, upload("__host/backups/" + std::string(81, 'a')));
  with("a file name not of the stamp form", 400, [](RouteRequest&) {}, download("__host/backups/p_1/..%2F..%2Fsecrets"));
  with("a path below a file", 400, [](RouteRequest&) {}, download(filePath + "/x"));
  with("a traversal through the file name", 400, [](RouteRequest&) {}, download("__host/backups/p_1/../../etc/passwd"));
  // One byte over the policy limit answers 413.
  with("too big", 413, [](RouteRequest& r) { r.contentLength = 1001; });
  // Methods that do not fit the path answer 405: a project path takes only POST and a file path
  // only GET.
  with("GET on the project", 405, [](RouteRequest& r) { r.method = "GET"; });
  with("PUT on the project", 405, [](RouteRequest& r) { r.method = "PUT"; });
  with("POST on a file", 405, [](RouteRequest& r) { r.method = "POST"; }, download(filePath));
  with("DELETE on a file", 405, [](RouteRequest& r) { r.method = "DELETE"; }, download(filePath));
  for (const auto& c : cases) {
    const auto d = backups::checkBackupRoute(c.request, kPolicy);
    EXPECT_EQ(d.status, c.status) << c.name;
    // Every refusal carries a message as well as its status.
    EXPECT_FALSE(d.error.empty()) << c.name;
  }
}

}  // namespace
}  // namespace vellam
