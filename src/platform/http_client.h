// HTTP GET for the search endpoint and the update-notice page.
//
// The caller gets the response body as Text (GBK) or the empty text; it never sees an error,
// a status code or an exception. That keeps the network's failures silent, as the program
// wants: a dead server, a time-out and an empty page all read as "nothing there".
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "text/text.h"

namespace vellox {

// What one GET brought back, for callers that decide whether to try again.
struct HttpResult {
  // The body as get() gives it (converted to GBK when the Content-Type names utf-8).
  Text body;
  // True when a complete answer arrived: no connection failure, time-out, cut body or body
  // over the cap.
  bool complete = false;
  // The HTTP status code (0 when no answer arrived).
  long status = 0;
  // Seconds the server asked to wait (Retry-After), or -1 when it did not say.
  long retryAfterSeconds = -1;

  // A complete answer with a 2xx status.
  bool ok() const { return complete && status >= 200 && status <= 299; }
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // One GET of `url` exactly as given (no encoding, no added query). Returns the body whatever
  // the status code; a body whose Content-Type names utf-8 (any letter case) is converted from
  // UTF-8 to GBK, any other body is passed through. Returns the empty text when the request
  // fails, times out or the body is larger than the client's cap. Safe to call from any thread.
  virtual Text get(const std::string& url) = 0;

  // The same GET, reporting how it went. The default serves clients that know only get(): a
  // non-empty body counts as a complete 200 answer.
  virtual HttpResult fetch(const std::string& url) {
    HttpResult result{get(url)};
    result.complete = !result.body.empty();
    result.status = result.complete ? 200 : 0;
    return result;
  }
};

// HttpClient over libcurl.
class CurlHttpClient final : public HttpClient {
 public:
  struct Options {
    // Total time allowed for one request, connection included.
    std::chrono::milliseconds timeout = std::chrono::seconds(90);
    // Largest body accepted; a longer answer counts as a failed fetch.
    std::size_t maxBodyBytes = std::size_t{64} << 20;
    // A connection that delivers less than this many bytes per second for `lowSpeedTime`
    // counts as failed, instead of holding its caller until the time-out.
    long lowSpeedBytesPerSecond = 64;
    std::chrono::seconds lowSpeedTime{30};
  };

  CurlHttpClient();
  explicit CurlHttpClient(Options options);
  ~CurlHttpClient() override;

  Text get(const std::string& url) override;
  HttpResult fetch(const std::string& url) override;

 private:
  struct HandlePool;
  Options options_;
  std::unique_ptr<HandlePool> pool_;
};

}  // namespace vellox
