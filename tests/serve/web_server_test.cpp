// The live page's server asked as a browser and Prometheus ask it: its fixed routes and headers, GET and
// HEAD only, the token and its cookie, and the event stream's ids and resume.
#include "serve/web_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "serve/live_view.h"
#include "serve/web_server_support.h"

namespace vantor {
namespace {

using test::ServedView;

template <size_t N>
void Put(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

MatchAnnounced Announced() {
  MatchAnnounced record;
  record.mode = kModePeerToPeer;
  Put(record.opponent, "198.19.0.2");
  Put(record.local, "198.18.7.1");
  return record;
}

PeerLatencySample Sample(int ms) {
  PeerLatencySample record;
  record.latencyMs = ms;
  return record;
}

httplib::Client ClientOf(const ServedView& served) {
  httplib::Client client("127.0.0.1", served.port());
  client.set_read_timeout(5, 0);
  return client;
}

TEST(WebServerTest, TheFixedRoutesAnswerWithAStrictPolicyAndNoCors) {
  ServedView served;
  ASSERT_TRUE(served.started());
  httplib::Client client = ClientOf(served);
  struct Route {
    std::string path;
    std::string type;
  };
  for (const Route& route : std::vector<Route>{{"/", "text/html; charset=utf-8"},
                                               {"/overlay", "text/html; charset=utf-8"},
                                               {"/app.js", "text/javascript; charset=utf-8"},
                                               {"/style.css", "text/css; charset=utf-8"},
                                               {"/state", "application/json; charset=utf-8"},
                                               {"/metrics", "text/plain; version=0.0.4; charset=utf-8"}}) {
    SCOPED_TRACE(route.path);
    const httplib::Result result = client.Get(route.path, {{"Origin", "http://elsewhere.example"}});
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), route.type);
    EXPECT_EQ(result->get_header_value("Content-Security-Policy").rfind("default-src 'self'", 0), 0u);
    EXPECT_EQ(result->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(result->get_header_value("Referrer-Policy"), "no-referrer");
    EXPECT_FALSE(result->has_header("Access-Control-Allow-Origin"));
    EXPECT_FALSE(result->body.empty());
  }
  // Nothing from elsewhere: no script, style or address of another site.
  const std::string page = client.Get("/")->body + client.Get("/overlay")->body;
  EXPECT_EQ(page.find("http"), std::string::npos) << page;
  EXPECT_NE(page.find("<script src=\"/app.js\"></script>"), std::string::npos);
  EXPECT_EQ(page.find("<script>"), std::string::npos) << "no inline script: the policy would refuse it";
  for (const std::string path : {"/nothing", "/state/", "/../etc/passwd", "/index.html"})
    EXPECT_EQ(client.Get(path)->status, 404) << path;
  const httplib::Result head = client.Head("/state");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());
}

TEST(WebServerTest, EveryMethodButGetAndHeadIsRefusedWith405) {
  ServedView served;
  httplib::Client client = ClientOf(served);
  for (const httplib::Result& result :
       {client.Post("/state", "x", "text/plain"), client.Put("/state", "x", "text/plain"), client.Delete("/state"),
        client.Patch("/", "x", "text/plain"), client.Options("/metrics"), client.Post("/nothing")}) {
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 405);
    EXPECT_EQ(result->get_header_value("Allow"), "GET, HEAD");
    EXPECT_TRUE(result->body.empty());
  }
}

TEST(WebServerTest, TheStatePageSpeaksTheConsolesLanguage) {
  LiveViewSettings chinese;
  chinese.chinese = true;
  ServedView served({}, chinese);
  httplib::Client client = ClientOf(served);
  EXPECT_NE(client.Get("/")->body.find("<html lang=\"zh-CN\">"), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(client.Get("/state")->body)["language"], "zh");
  ServedView english;
  httplib::Client other = ClientOf(english);
  EXPECT_NE(other.Get("/")->body.find("<html lang=\"en\">"), std::string::npos);
}

TEST(WebServerTest, WithATokenNothingIsReadWithoutItAndTheFirstVisitSetsTheCookie) {
  WebServerSettings settings;
  settings.token = AccessToken::Fresh();
  const std::string token = settings.token->Text();
  ServedView served(settings);
  httplib::Client client = ClientOf(served);
  for (const std::string& path : std::vector<std::string>{"/", "/state", "/events", "/metrics", "/app.js", "/nothing",
                                                          "/?token=0123", "/state?token=" + std::string(32, '0')}) {
    SCOPED_TRACE(path);
    const httplib::Result refused = client.Get(path);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_TRUE(refused->body.empty());
    EXPECT_FALSE(refused->has_header("Set-Cookie"));
  }
  EXPECT_EQ(client.Get("/state", {{"Cookie", "vantor_token=" + std::string(32, 'a')}})->status, 401);
  EXPECT_EQ(client.Get("/state", {{"Authorization", "Bearer nope"}})->status, 401);

  struct Visit {
    std::string path;
    std::string back;
  };
  // Back to the page visited without the token; anything else goes to the page, never to another site.
  for (const Visit& visit :
       std::vector<Visit>{{"/", "/"}, {"/overlay", "/overlay"}, {"//elsewhere.example/", "/"}, {"/state", "/"}}) {
    SCOPED_TRACE(visit.path);
    const httplib::Result first = client.Get(visit.path + "?token=" + token);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 303);
    EXPECT_EQ(first->get_header_value("Location"), visit.back);
    EXPECT_EQ(first->get_header_value("Set-Cookie"), "vantor_token=" + token + "; HttpOnly; SameSite=Strict; Path=/");
  }
  const httplib::Result withCookie = client.Get("/state", {{"Cookie", "theme=dark; vantor_token=" + token}});
  ASSERT_TRUE(withCookie);
  EXPECT_EQ(withCookie->status, 200);
  EXPECT_EQ(client.Get("/metrics", {{"Authorization", "Bearer " + token}})->status, 200);
  // POST is refused as such, token or not.
  EXPECT_EQ(client.Post("/state")->status, 405);
}

// Reads /events until `until` is in what came, at most 5 s; what came.
std::string ReadStream(httplib::Client& client, const std::string& path, const httplib::Headers& headers,
                       const std::string& until) {
  std::string got;
  client.Get(path, headers, [&](const char* data, size_t size) {
    got.append(data, size);
    return got.find(until) == std::string::npos;
  });
  return got;
}

TEST(WebServerTest, TheStreamNumbersEveryEventAndResumesAfterTheLastOneSeen) {
  ServedView served;
  LiveView& view = served.view();
  view.On(Record(Announced()));
  for (int ms : {41, 42, 43}) view.On(Record(Sample(ms)));
  httplib::Client client = ClientOf(served);

  const std::string all = ReadStream(client, "/events?after=0", {}, "id: 4\n");
  EXPECT_EQ(all.rfind("retry: 2000\n\n", 0), 0u) << all;
  EXPECT_NE(all.find("id: 1\ndata: {\"type\":\"match_announced\""), std::string::npos) << all;
  EXPECT_NE(
      all.find(
          "id: 4\ndata: "
          "{\"type\":\"latency_sample\",\"schema\":1,\"time\":\"1970-01-01T00:00:00.000000Z\",\"latency_ms\":43}\n\n"),
      std::string::npos)
      << all;

  // A reconnect names the last id it saw: it gets what came after, and only that.
  const std::string resumed = ReadStream(client, "/events?after=0", {{"Last-Event-ID", "2"}}, "id: 4\n");
  EXPECT_EQ(resumed.find("id: 2\n"), std::string::npos) << resumed;
  EXPECT_NE(resumed.find("id: 3\ndata: {\"type\":\"latency_sample\""), std::string::npos) << resumed;

  // A new event reaches a stream that is waiting.
  std::thread later([&view] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    view.On(Record(Sample(99)));
  });
  const std::string waited = ReadStream(client, "/events", {}, "\"latency_ms\":99");
  later.join();
  EXPECT_NE(waited.find("id: 5\ndata: "), std::string::npos) << waited;
  EXPECT_EQ(waited.find("id: 4\n"), std::string::npos) << "without an id the stream starts from now";

  // Further behind than the ring: the client is told to start again from /state.
  for (size_t i = 0; i < kRecentEvents + 10; ++i) view.On(Record(Sample(50)));
  const std::string behind = ReadStream(client, "/events", {{"Last-Event-ID", "1"}}, "event: reset\n");
  EXPECT_NE(behind.find("event: reset\ndata: {}\n\n"), std::string::npos) << behind;
}

TEST(WebServerTest, StoppingEndsAStreamThatWaits) {
  ServedView served;
  std::thread reader([&served] {
    httplib::Client client = ClientOf(served);
    ReadStream(client, "/events", {}, "never");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  served.server().Stop();
  reader.join();
}

}  // namespace
}  // namespace vantor
