/*
 * Checks the router's dispatch: exact method and whole-path matching, {name} parameters, 404
 * versus 405 with an Allow header, and JSON body parsing that applies only to POST and PUT. Every
 * sample handler echoes back what it received so the tests can see which route ran.
 */
#include <gtest/gtest.h>

#include "http/router.hpp"

using namespace vellam;

namespace {

// Each handler answers with its own name, the path parameters and the body it saw.
Router sampleRouter() {
  Router router;
  // Takes the route name by value, so each returned handler keeps its own copy after sampleRouter
  // returns.
  auto answer = [](std::string name) {
    return [name](const RequestContext& c) {
      nlohmann::json params = c.pathParams;
      return Reply::ok({{"route", name}, {"params", params}, {"body", c.body}});
    };
  };
  router.add(Method::Get, "/api/v1/a", answer("get a"));
  router.add(Method::Post, "/api/v1/a/b", answer("post a/b"));
  router.add(Method::Put, "/api/v1/items/{id}", answer("put item"));
  router.add(Method::Delete, "/api/v1/items/{id}", answer("delete item"));
  router.add(Method::Get, "/api/v1/items/{id}/parts/{part}", answer("get part"));
  return router;
}

// Returns the Allow header's value, or an empty string when the reply has none, which is what the
// successful and 404 cases expect.
std::string allowOf(const Reply& r) {
  for (const auto& [name, value] : r.headers)
    if (name == "Allow") return value;
  return "";
}

}  // namespace

TEST(Router, MatchesMethodAndWholePathOrExplainsWhyNot) {
  const Router router = sampleRouter();
  const struct {
    const char* method;
    const char* path;
    int status;
    const char* routeOrCode;
    const char* allow;
  } cases[] = {
      {"GET", "/api/v1/a", 200, "get a", ""},
      {"HEAD", "/api/v1/a", 200, "get a", ""},
      {"POST", "/api/v1/a/b", 200, "post a/b", ""},
      {"DELETE", "/api/v1/items/7", 200, "delete item", ""},
      {"POST", "/api/v1/a", 405, "method_not_allowed", "GET, OPTIONS"},
      {"GET", "/api/v1/items/7", 405, "method_not_allowed", "PUT, DELETE, OPTIONS"},
      {"PATCH", "/api/v1/a", 405, "method_not_allowed", "GET, OPTIONS"},
      {"GET", "/api/v1/a/", 404, "not_found", ""},
      {"GET", "/api/v1", 404, "not_found", ""},
      {"GET", "/api/v1/a/b/c", 404, "not_found", ""},
      {"PUT", "/api/v1/items/", 404, "not_found", ""},
      {"PUT", "/api/v1/items//x", 404, "not_found", ""},
      {"GET", "/", 404, "not_found", ""},
  };
  for (const auto& c : cases) {
    const Reply r = router.dispatch(c.method, c.path, "", RequestContext{});
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    // Successful replies are identified by their route name and failures by their error code, so a
    // single column covers both.
    EXPECT_EQ(r.body.value(r.status == 200 ? "route" : "code", ""), c.routeOrCode) << c.method << " " << c.path;
    EXPECT_EQ(allowOf(r), c.allow) << c.method << " " << c.path;
  }
}

TEST(Router, PassesPathParametersByName) {
  const Router router = sampleRouter();
  // Each {name} segment is passed through under its own name, and non-ASCII values arrive as
  // given.
  const Reply r = router.dispatch("GET", "/api/v1/items/p-1/parts/封面", "", RequestContext{});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["params"], (nlohmann::json{{"id", "p-1"}, {"part", "封面"}}));
}

TEST(Router, ParsesJsonBodiesOfPostAndPutOnly) {
  const Router router = sampleRouter();
  const Reply put = router.dispatch("PUT", "/api/v1/items/3", R"({"title":"第一章"})", RequestContext{});
  EXPECT_EQ(put.body["body"]["title"], "第一章");
  EXPECT_EQ(put.body["params"]["id"], "3");

  // An empty POST body reaches the handler as an empty object.
  EXPECT_EQ(router.dispatch("POST", "/api/v1/a/b", "", RequestContext{}).body["body"], nlohmann::json::object());
  // A JSON array is refused before the handler runs, with the same invalid_body code
  // parseJsonObject gives.
  const Reply notObject = router.dispatch("POST", "/api/v1/a/b", "[1]", RequestContext{});
  EXPECT_EQ(notObject.status, 400);
  EXPECT_EQ(notObject.body["code"], "invalid_body");
  EXPECT_EQ(router.dispatch("PUT", "/api/v1/items/3", "{", RequestContext{}).body["code"], "invalid_json");

  // A GET never reads its body, whatever it holds.
  EXPECT_EQ(router.dispatch("GET", "/api/v1/a", "{", RequestContext{}).status, 200);
}
