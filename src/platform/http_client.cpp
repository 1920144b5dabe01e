#include "platform/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <vector>

#include "text/codepage.h"

namespace vellox {
namespace {

// curl_global_init must run once before any handle is made; it is not undone until the process
// ends, so worker threads never race a cleanup.
class CurlGlobal {
 public:
  CurlGlobal() : ok_(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}
  ~CurlGlobal() {
    if (ok_) curl_global_cleanup();
  }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

bool curlReady() {
  static const CurlGlobal global;
  return global.ok();
}

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

struct Body {
  CURL* handle;
  std::string bytes;
  std::size_t cap;
  bool overflow = false;
};

extern "C" std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t n = size * count;
  if (n > body->cap - body->bytes.size()) {
    body->overflow = true;
    return 0;  // makes curl abort the transfer with CURLE_WRITE_ERROR
  }
  if (body->bytes.empty()) {
    // Room for the whole body at once when its length is announced (and allowed), instead of
    // growing it piece by piece.
    curl_off_t length = -1;
    if (curl_easy_getinfo(body->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0 && static_cast<std::size_t>(length) <= body->cap) {
      body->bytes.reserve(static_cast<std::size_t>(length));
    }
  }
  body->bytes.append(data, n);
  return n;
}

bool namesUtf8(const char* contentType) {
  return contentType != nullptr && findText(contentType, "utf-8") > 0;
}

}  // namespace


// Idle handles kept for the next requests: a handle keeps its connection open, so the pages of a
// run travel over one connection instead of one each.
struct CurlHttpClient::HandlePool {
  std::mutex mutex;
  std::vector<EasyHandle> idle;
  static constexpr std::size_t kMaxIdle = 4;

  EasyHandle take() {
    {
      const std::lock_guard lock(mutex);
      if (!idle.empty()) {
        EasyHandle handle = std::move(idle.back());
        idle.pop_back();
        curl_easy_reset(handle.get());
        return handle;
      }
    }
    return EasyHandle(curl_easy_init());
  }

  void give(EasyHandle handle) {
    const std::lock_guard lock(mutex);
    if (idle.size() < kMaxIdle) idle.push_back(std::move(handle));
  }
};

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Options{}) {}

CurlHttpClient::CurlHttpClient(Options options)
    : options_(options), pool_(std::make_unique<HandlePool>()) {}

CurlHttpClient::~CurlHttpClient() = default;

Text CurlHttpClient::get(const std::string& url) {
  HttpResult result = fetch(url);
  return result.complete ? std::move(result.body) : Text();
}

HttpResult CurlHttpClient::fetch(const std::string& url) {
  HttpResult result;
  if (!curlReady()) return result;
  EasyHandle curl = pool_->take();
  if (!curl) return result;
  struct GiveBack {
    HandlePool& pool;
    EasyHandle& handle;
    ~GiveBack() { pool.give(std::move(handle)); }
  } giveBack{*pool_, curl};
  CURL* h = curl.get();
  Body body{h, {}, options_.maxBodyBytes};
  const bool configured =
      curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
      // Send the path as built: no squashing of "/../" sequences.
      curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      // Worker threads call this concurrently; signals must not be used for time-outs.
      curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout.count())) ==
          CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options_.lowSpeedBytesPerSecond) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.lowSpeedTime.count())) ==
          CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                       static_cast<curl_off_t>(options_.maxBodyBytes)) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &body) == CURLE_OK;
  if (!configured) return result;
  const CURLcode code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  curl_off_t retryAfter = -1;
  if (curl_easy_getinfo(h, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK && retryAfter > 0) {
    result.retryAfterSeconds = static_cast<long>(retryAfter);
  }
  char* contentType = nullptr;
  if (code != CURLE_OK || body.overflow ||
      curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) != CURLE_OK) {
    return result;
  }
  result.complete = true;
  result.body = namesUtf8(contentType) ? utf8ToGbk(body.bytes) : std::move(body.bytes);
  return result;
}

}  // namespace vellox
