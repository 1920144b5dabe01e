/*
 * Runs CurlHttpClient against a cpp-httplib server on a loopback port, started separately for each
 * test. The tests check that UTF-8 bodies become GBK according to the Content-Type while other
 * bodies pass through. They also check that get ignores the status code, sends the URL unchanged,
 * and gives the empty text for each kind of failure. Finally, fetch must report completeness,
 * status and Retry-After, and get must return a body only when fetch calls it complete.
 */
#include "platform/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "text/codepage.h"

namespace vellox {
namespace {

using namespace std::chrono_literals;

// An httplib server on a free loopback port, served from a background thread for one test.
class LoopbackServer {
 public:
  explicit LoopbackServer(httplib::Server& server) : server_(server) {
    // Binding before the thread starts fixes the port, so url() is usable as soon as the
    // constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LoopbackServer() { stop(); }
  // stop() may be called early to simulate a dead server, and again by the destructor; the
  // joinable check keeps the second call from joining twice.
  void stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server& server_;
  int port_ = 0;
  std::thread thread_;
};

const std::string kBeijingUtf8 = "北京市";
// This is the expected result of converting kBeijingUtf8, given here as raw bytes.
const Text kBeijingGbk = "\xB1\xB1\xBE\xA9\xCA\xD0";

TEST(HttpClient, BodyConversionFollowsTheContentType) {
  httplib::Server server;
  server.Get("/utf8", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kBeijingUtf8, "application/json; charset=UTF-8");
  });
  server.Get("/utf8-plain", [](const httplib::Request&, httplib::Response& res) {
    // The charset here differs in letter case and spacing from the route above, yet must still be
    // recognised as UTF-8.
    res.set_content(kBeijingUtf8, "text/html;charset=Utf-8");
  });
  server.Get("/gbk", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kBeijingGbk, "text/plain");
  });
  server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not here", "text/plain");
  });
  server.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.target, "text/plain");
  });
  LoopbackServer loopback(server);
  CurlHttpClient client;

  EXPECT_EQ(client.get(loopback.url("/utf8")), kBeijingGbk);
  EXPECT_EQ(client.get(loopback.url("/utf8-plain")), kBeijingGbk) << "charset in any letter case";
  EXPECT_EQ(client.get(loopback.url("/gbk")), kBeijingGbk) << "no charset: bytes pass through";
  EXPECT_EQ(client.get(loopback.url("/missing")), "not here") << "the status code is not examined";
  // Percent escapes, a bare colon and an escaped semicolon must reach the server untouched; the
  // echo route returns req.target so that the test can compare it.
  const std::string target = "/echo?w=%CE%E5&z=%E4%B8%AD:%3A&s=001%3B003";
  EXPECT_EQ(client.get(loopback.url(target)), target) << "the URL is sent exactly as built";
}

TEST(HttpClient, FailuresGiveTheEmptyText) {
  httplib::Server server;
  std::atomic<bool> released{false};
  server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    // The handler waits up to 5 s (500 × 10 ms), far past the client's 300 ms time-out. The
    // released flag lets it finish promptly, so stopping the server does not wait on it.
    for (int i = 0; i < 500 && !released; ++i) std::this_thread::sleep_for(10ms);
    res.set_content("late", "text/plain");
  });
  server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    // This body announces its length, and that length is five times the client's 1000-byte cap.
    res.set_content(std::string(5000, 'x'), "text/plain");
  });
  server.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
    // A chunked body announces no length, so only the running size check in the write callback can
    // stop these 5000 bytes.
    res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
      const std::string chunk(1000, 'y');
      for (int i = 0; i < 5; ++i) sink.write(chunk.data(), chunk.size());
      sink.done();
      return true;
    });
  });
  server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
    // Exactly the cap is accepted: with an empty buffer, 1000 bytes is not more than 1000 minus 0.
    res.set_content(std::string(1000, 'z'), "text/plain");
  });
  LoopbackServer loopback(server);
  CurlHttpClient client({.timeout = 300ms, .maxBodyBytes = 1000});

  EXPECT_EQ(client.get(loopback.url("/slow")), "") << "time-out";
  released = true;
  EXPECT_EQ(client.get(loopback.url("/big")), "") << "body over the cap, length announced";
  EXPECT_EQ(client.get(loopback.url("/big-chunked")), "") << "body over the cap, length unknown";
  EXPECT_EQ(client.get(loopback.url("/small")), std::string(1000, 'z')) << "exactly the cap";
  // The ftp scheme is outside the allowed protocol list, so the transfer never starts.
  EXPECT_EQ(client.get("ftp://127.0.0.1/x"), "") << "only http and https";
  EXPECT_EQ(client.get("not a url"), "");

  const std::string deadUrl = loopback.url("/small");
  // Once the server is stopped, the port has no listener and the connection is refused.
  loopback.stop();
  EXPECT_EQ(client.get(deadUrl), "") << "connection refused";
}

TEST(HttpClient, FetchReportsHowTheRequestWent) {
  httplib::Server server;
  server.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("fine", "text/plain");
  });
  server.Get("/busy", [](const httplib::Request&, httplib::Response& res) {
    res.status = 503;
    res.set_header("Retry-After", "7");
    res.set_content("<html>busy</html>", "text/html");
  });
  server.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    // Announces 100 bytes and sends 10 before the connection closes.
    res.set_content_provider(100, "text/plain", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;
      sink.write("0123456789", 10);
      return false;
    });
  });
  server.Get("/drip", [](const httplib::Request&, httplib::Response& res) {
    // Sending one byte per 100 ms is about 10 bytes a second, under the 100-byte limit, so the
    // low-speed check ends the transfer. All 40 bytes would take about 4 s, inside the 10 s
    // time-out.
    res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= 40) return false;
      std::this_thread::sleep_for(100ms);
      sink.write("x", 1);
      return true;
    });
  });
  LoopbackServer loopback(server);
  // The long time-out leaves only the low-speed rule to end the /drip request.
  CurlHttpClient client({.timeout = 10s, .lowSpeedBytesPerSecond = 100, .lowSpeedTime = 1s});

  struct Case {
    const char* path;
    bool complete, ok;
    long status, retryAfter;
  };
  // The cut and dripping answers still report status 200, because the status line arrived before
  // the body failed. Only /busy sends Retry-After.
  const Case cases[] = {
      {"/ok", true, true, 200, -1},
      {"/busy", true, false, 503, 7},
      {"/cut", false, false, 200, -1},
      {"/drip", false, false, 200, -1},  // 10 bytes a second for a second: too slow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpResult r = client.fetch(loopback.url(c.path));
    EXPECT_EQ(r.complete, c.complete);
    EXPECT_EQ(r.ok(), c.ok);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.retryAfterSeconds, c.retryAfter);
    // The second request on the same client also runs on a handle taken back from the pool and
    // reset.
    EXPECT_EQ(client.get(loopback.url(c.path)).empty(), !c.complete) << "get gives complete bodies";
  }
}

}  // namespace
}  // namespace vellox
