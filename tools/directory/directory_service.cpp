#include "directory_service.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "text/codepage.h"

namespace vellox::directory {
namespace {

using namespace std::chrono_literals;

// How often a held silent request looks whether its client is still there.
constexpr auto kHoldPoll = 50ms;
// Largest piece a huge body is written in.
constexpr std::size_t kHugeChunk = 64 * 1024;

// The fault the request on this thread got, for the log line written after its answer. httplib
// runs a request's handler, the writing of its answer and the logger on one thread.
struct Injected {
  const void* service = nullptr;
  FaultKind kind = FaultKind::kRefuse;
  int tryNumber = 0;
  // The length a streamed body declares (it stays out of Response::body); 0 for other answers.
  std::size_t streamedBytes = 0;
};
thread_local Injected t_injected;

std::string errorPage(int status, const char* reason) {
  const std::string title = std::to_string(status) + " " + reason;
  return "<html><head><title>" + title + "</title></head><body><h1>" + title +
         "</h1></body></html>\n";
}

// A page some gateway shows in place of the answer: a success, but not JSON.
constexpr std::string_view kGarbagePage =
    "<!DOCTYPE html>\n<html><head><title>Gateway</title></head>"
    "<body><p>Please sign in to continue browsing.</p></body></html>\n";

std::string addressText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) ? text : "";
}

// The socket a request arrived on, or -1. httplib does not hand its connection to handlers, so
// it is found among the process's descriptors by its two ends; the service listens on IPv4 only.
int connectionSocket(const httplib::Request& req) {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error)) {
    int fd = -1;
    try {
      fd = std::stoi(it->path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localSize = sizeof local;
    socklen_t peerSize = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        local.sin_family != AF_INET ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
      continue;
    }
    if (ntohs(local.sin_port) == req.local_port && ntohs(peer.sin_port) == req.remote_port &&
        addressText(local) == req.local_addr && addressText(peer) == req.remote_addr) {
      return fd;
    }
  }
  return -1;
}

// True when the client closed its end or the connection broke.
bool peerGone(int fd) {
  char byte = 0;
  const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

}  // namespace

struct DirectoryService::Impl {
  ServiceOptions options;
  httplib::Server server;
  std::thread thread;
  std::atomic<int> port{0};

  // Guards the fault plan and the counts; `wake` ends the waits of held requests on stop().
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::atomic<bool> stopping{false};
  FaultOptions faults;
  std::map<std::string, int> triesByUrl;
  std::map<std::int32_t, int> requestsByOffset;

  explicit Impl(ServiceOptions o) : options(std::move(o)), faults(options.faults) {
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
      t_injected = {};
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get("/get168.cgi", [this](const httplib::Request& req, httplib::Response& res) {
      delay();
      // The raw target keeps the query exactly as sent: w is GBK and must not be read as UTF-8.
      const std::size_t q = req.target.find('?');
      const SearchQuery query =
          parseSearchQuery(q == std::string::npos ? "" : std::string_view(req.target).substr(q + 1));
      const auto [fault, tryNumber, retryAfter] = countRequest(req.target, query.offset);
      std::string body = searchAnswer(query, options.generator);
      if (options.charset == Charset::kGbk) body = utf8ToGbk(body);
      const char* contentType = options.charset == Charset::kGbk
                                    ? "application/json; charset=GBK"
                                    : "application/json; charset=utf-8";
      if (fault) {
        t_injected = {this, *fault, tryNumber,
                      injectFault(*fault, req, res, std::move(body), contentType, retryAfter)};
        return;
      }
      res.set_content(std::move(body), contentType);
    });
    server.Get("/notice.html", [this](const httplib::Request&, httplib::Response& res) {
      delay();
      res.set_content(noticePage(options.generator, "127.0.0.1:" + std::to_string(port.load())),
                      "text/html; charset=utf-8");
    });
    server.Get(R"(/download/.*)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("The substitute directory service offers no real download.\n",
                      "text/plain; charset=utf-8");
    });
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "vellox-directory: GET /get168.cgi?...&e=40&n=0&z=...&w=... or /notice.html\n",
          "text/plain; charset=utf-8");
    });
    server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      const Injected injected = std::exchange(t_injected, {});
      if (!options.log) return;
      std::string line = req.method + " " + req.target + " -> ";
      if (injected.service != this) {
        line += std::to_string(res.status) + ", " + std::to_string(res.body.size()) + " bytes";
      } else {
        if (injected.kind == FaultKind::kRefuse || injected.kind == FaultKind::kSilent) {
          line += "nothing sent";
        } else {
          const std::size_t bytes = std::max(injected.streamedBytes, res.body.size());
          line += std::to_string(res.status) + ", " + std::to_string(bytes) + " bytes";
        }
        line += ", fault " + std::string(faultName(injected.kind)) + " (try " +
                std::to_string(injected.tryNumber) + ")";
      }
      options.log(line);
    });
  }

  void delay() const {
    if (options.latencyMs > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(options.latencyMs));
    }
  }

  struct Decision {
    std::optional<FaultKind> fault;
    int tryNumber;
    int retryAfterSeconds;
  };

  // Counts a search request and decides its fault. One lock for both, so two tries of one URL
  // in flight at once get different numbers.
  Decision countRequest(const std::string& url, std::int32_t offset) {
    const std::lock_guard lock(mutex);
    ++requestsByOffset[offset];
    const int tryNumber = ++triesByUrl[url];
    return {decideFault(faults, offset, tryNumber), tryNumber, faults.retryAfterSeconds};
  }

  // Waits `pause` unless the service stops first; false when it stops.
  bool rest(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, pause, [this] { return stopping.load(); });
  }

  // Makes `res` (or the connection) the fault. Returns the length a streamed body declares.
  std::size_t injectFault(FaultKind kind, const httplib::Request& req, httplib::Response& res,
                          std::string answer, const char* contentType, int retryAfterSeconds) {
    switch (kind) {
      case FaultKind::kRefuse:
        // A listening server cannot refuse a connection it has accepted; closing it before a
        // byte is sent is the nearest a client can tell. httplib's own answer then finds the
        // socket shut and is dropped.
        closeConnection(connectionSocket(req));
        return 0;
      case FaultKind::kSilent: {
        const int fd = connectionSocket(req);
        // Holding a worker for a client that left would starve the service, so look for it.
        while (rest(kHoldPoll) && !(fd >= 0 && peerGone(fd))) {
        }
        closeConnection(fd);
        return 0;
      }
      case FaultKind::k500:
        res.status = 500;
        res.set_content(errorPage(500, "Internal Server Error"), "text/html; charset=utf-8");
        return 0;
      case FaultKind::k429:
      case FaultKind::k503: {
        const bool busy = kind == FaultKind::k429;
        res.status = busy ? 429 : 503;
        res.set_header("Retry-After", std::to_string(retryAfterSeconds));
        res.set_content(errorPage(res.status, busy ? "Too Many Requests" : "Service Unavailable"),
                        "text/html; charset=utf-8");
        return 0;
      }
      case FaultKind::kCut: {
        // Declares the whole answer, sends half and stops: httplib then closes the connection.
        auto body = std::make_shared<const std::string>(std::move(answer));
        res.set_content_provider(body->size(), contentType,
                                 [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                   sink.write(body->data(), body->size() / 2);
                                   return false;
                                 });
        return body->size();
      }
      case FaultKind::kGarbage:
        res.set_content(std::string(kGarbagePage), contentType);
        return 0;
      case FaultKind::kHuge: {
        // The real answer over and over, a piece at a time: the service never holds the body.
        auto body = std::make_shared<const std::string>(std::move(answer));
        res.set_content_provider(
            kHugeBodyBytes, contentType,
            [this, body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
              if (stopping) return false;
              const std::size_t from = offset % body->size();
              const std::size_t n = std::min({length, body->size() - from, kHugeChunk});
              return sink.write(body->data() + from, n);
            });
        return kHugeBodyBytes;
      }
      case FaultKind::kDrip: {
        auto body = std::make_shared<const std::string>(std::move(answer));
        // A write to a client that left fails by the second byte, which ends the drip.
        res.set_content_provider(
            body->size(), contentType,
            [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
              return rest(kDripInterval) && sink.write(body->data() + offset, 1);
            });
        return body->size();
      }
    }
    return 0;
  }

  static void closeConnection(int fd) {
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
  }

  bool bind() {
    stopping = false;
    const int bound = options.port == 0 ? server.bind_to_any_port("127.0.0.1")
                                        : (server.bind_to_port("127.0.0.1", options.port)
                                               ? options.port
                                               : -1);
    if (bound <= 0) return false;
    port = bound;
    if (options.log) options.log("listening on http://127.0.0.1:" + std::to_string(bound));
    return true;
  }
};

DirectoryService::DirectoryService(ServiceOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

DirectoryService::~DirectoryService() { stop(); }

bool DirectoryService::start() {
  if (!impl_->bind()) return false;
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // httplib's stop() does nothing until the loop runs, so a stop right after start would leave
  // the thread listening forever; wait for the loop (a few milliseconds at most).
  for (int i = 0; i < 5000 && !impl_->server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return impl_->server.is_running();
}

bool DirectoryService::run() { return impl_->bind() && impl_->server.listen_after_bind(); }

void DirectoryService::stop() {
  {
    // Under the lock, so a held request cannot miss the wake between its check and its wait.
    const std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void DirectoryService::setFaults(FaultOptions faults) {
  const std::lock_guard lock(impl_->mutex);
  impl_->faults = std::move(faults);
  impl_->triesByUrl.clear();
}

int DirectoryService::requestCount(std::int32_t offset) const {
  const std::lock_guard lock(impl_->mutex);
  const auto found = impl_->requestsByOffset.find(offset);
  return found == impl_->requestsByOffset.end() ? 0 : found->second;
}

int DirectoryService::port() const { return impl_->port; }

std::string DirectoryService::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port());
}

}  // namespace vellox::directory
