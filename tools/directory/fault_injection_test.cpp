// Faults injected by the substitute directory service, as a client on loopback sees them.
#include "fault_injection.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "directory_service.h"

namespace vellox::directory {
namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------------------------
// A client that reports everything a fault can change: libcurl's result, the status, the body,
// the declared length and Retry-After.

struct Seen {
  // libcurl's transfer result; CURLE_OK together with status 503 means the transfer itself
  // completed.
  CURLcode code = CURLE_OK;
  // Stays 0 when no status line arrived, as with a refused or silent request.
  long status = 0;
  std::string body;
  // Counts every byte received, even when keepBody drops them, so large bodies can be measured
  // without being kept.
  std::uint64_t bytes = 0;
  curl_off_t declared = -1;  // Content-Length; -1 when none arrived
  std::string retryAfter;    // empty when none arrived
};

// Limits for one fetch; the defaults give a two-second overall timeout, no size or speed limit,
// and a kept body.
struct FetchOptions {
  std::chrono::milliseconds timeout = 2s;
  // Set as CURLOPT_MAXFILESIZE_LARGE, which lets libcurl turn a transfer down from its declared
  // Content-Length before any body arrives.
  curl_off_t maxBytes = 0;  // 0: no limit
  curl_off_t maxBytesPerSecond = 0;  // 0: as fast as it comes
  // False discards the body, so memory stays flat while the huge fault streams.
  bool keepBody = true;
  std::atomic<std::uint64_t>* progress = nullptr;  // counts the bytes as they arrive
};

// Carries the options and the result into receive through libcurl's WRITEDATA pointer.
struct Received {
  const FetchOptions* options;
  Seen* seen;
};

// libcurl's write callback; returning the full size n tells libcurl to go on, and any other value
// would abort the transfer.
extern "C" std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
  auto* into = static_cast<Received*>(user);
  const std::size_t n = size * count;
  if (into->options->keepBody) into->seen->body.append(data, n);
  into->seen->bytes += n;
  if (into->options->progress) *into->options->progress += n;
  return n;
}

// One blocking transfer on a fresh easy handle that is cleaned up before returning, so fetches
// share nothing except the global init.
Seen fetch(const std::string& url, const FetchOptions& options = {}) {
  // Initialised once per process through the static; if it fails, every fetch adds a test failure
  // and reports CURLE_FAILED_INIT.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  Seen seen;
  CURL* h = ready ? curl_easy_init() : nullptr;
  if (h == nullptr) {
    ADD_FAILURE() << "libcurl cannot start";
    seen.code = CURLE_FAILED_INIT;
    return seen;
  }
  Received into{&options, &seen};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its timeouts, since fetch also runs on threads started by
  // std::async.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  if (options.maxBytes > 0) curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, options.maxBytes);
  if (options.maxBytesPerSecond > 0) {
    curl_easy_setopt(h, CURLOPT_MAX_RECV_SPEED_LARGE, options.maxBytesPerSecond);
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &into);
  seen.code = curl_easy_perform(h);
  // Read even after a failed transfer: a status line may have come before a cut or a timeout, and
  // the cut and drip cases expect 200.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &seen.status);
  // Read from the header: libcurl reports no length for a transfer it turned down.
  curl_header* header = nullptr;
  // Index 0 with request -1 reads the first such header of the last response; stoll throws if its
  // value is not a number.
  if (curl_easy_header(h, "Content-Length", 0, CURLH_HEADER, -1, &header) == CURLHE_OK) {
    seen.declared = std::stoll(header->value);
  }
  if (curl_easy_header(h, "Retry-After", 0, CURLH_HEADER, -1, &header) == CURLHE_OK) {
    seen.retryAfter = header->value;
  }
  curl_easy_cleanup(h);
  return seen;
}

// ---------------------------------------------------------------------------------------------
// The service on a free port, with its log kept.

std::string searchTarget(std::int32_t offset) {
  // URLs differ only in n, the offset the fault plan keys on; e=40 asks for 40 listings, while z
  // and w stay fixed.
  return "/get168.cgi?fc=0&e=40&n=" + std::to_string(offset) +
         "&z=%E4%B8%AD%E5%9B%BD&w=%CE%E5%BD%F0";
}

// Runs a DirectoryService on a free port and collects its log lines under a mutex, because the
// service logs from its own threads.
class Service {
 public:
  explicit Service(ServiceOptions options) {
    // Port 0 lets the service bind any free port, so several services in one test never clash.
    options.port = 0;
    // Called from the service's threads; each line is appended while mutex_ is held.
    options.log = [this](const std::string& line) {
      const std::lock_guard lock(mutex_);
      lines_.push_back(line);
    };
    service_ = std::make_unique<DirectoryService>(std::move(options));
    // EXPECT rather than ASSERT: a constructor cannot return early, so a failed bind is reported
    // and the test carries on.
    EXPECT_TRUE(service_->start());
  }
  // Default ServiceOptions with only the fault plan set.
  explicit Service(FaultOptions faults) : Service(withFaults(std::move(faults))) {}

  DirectoryService* operator->() { return service_.get(); }
  std::string url(std::int32_t offset) const { return service_->baseUrl() + searchTarget(offset); }

  // The request lines logged so far (without the "listening on" line).
  std::vector<std::string> requestLines() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> requests;
    std::copy_if(lines_.begin(), lines_.end(), std::back_inserter(requests),
                 [](const std::string& line) { return line.rfind("GET ", 0) == 0; });
    return requests;
  }

 private:
  static ServiceOptions withFaults(FaultOptions faults) {
    ServiceOptions options;
    options.faults = std::move(faults);
    return options;
  }

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::unique_ptr<DirectoryService> service_;  // last: stops before the log goes away
};

// Waits for `done`, at most a bound far beyond what it needs; false if it never came.
bool eventually(const std::function<bool()>& done) {
  // 1000 checks 10 ms apart allow about ten seconds in all.
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last check after the final sleep, so a condition met during that sleep still counts.
  return done();
}

// Runs `work` and waits for it a bounded time. A hang would stall the whole test run until
// ctest gives up on it, so the process ends at once instead, saying what hung.
template <typename Work>
void finishesWithin(std::chrono::seconds limit, const char* what, Work work) {
  // Destroying this future would block on a hung task, so on a timeout the process exits instead
  // of returning.
  auto done = std::async(std::launch::async, std::move(work));
  if (done.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "hung: %s\n", what);
    std::fflush(stderr);
    // _Exit skips destructors and atexit handlers, which could themselves wait on the hung work.
    std::_Exit(1);
  }
  done.get();
}

// Leaves the rate at 0, so only the listed offsets are faulty, each for `tries` tries (0: every
// try).
FaultOptions faultsAt(std::vector<std::int32_t> offsets, std::vector<FaultKind> kinds, int tries) {
  FaultOptions faults;
  faults.kinds = std::move(kinds);
  faults.offsets = std::move(offsets);
  faults.tries = tries;
  return faults;
}

// ---------------------------------------------------------------------------------------------

TEST(FaultInjection, DecisionsFollowSeedOffsetAndTry) {
  FaultOptions faults;
  faults.kinds = {FaultKind::k500, FaultKind::kCut, FaultKind::kDrip, FaultKind::kRefuse};
  faults.rate = 0.25;
  faults.seed = 7;
  // Every try of a faulty page fails, so try 5 can be compared with try 1.
  faults.tries = 0;

  int faulty = 0;
  // Nine slots, one per FaultKind, indexed by the enum's value.
  std::vector<int> perKind(9);
  // 2000 offsets 40 apart, as pages of 40 listings would be.
  for (std::int32_t offset = 0; offset < 40 * 2000; offset += 40) {
    const std::optional<FaultKind> first = decideFault(faults, offset, 1);
    EXPECT_EQ(decideFault(faults, offset, 1), first) << "the same question, the same answer";
    // A page is faulty or not as a whole: with tries 0 every later try fails as well.
    EXPECT_EQ(decideFault(faults, offset, 5).has_value(), first.has_value()) << offset;
    if (first) {
      ++faulty;
      ++perKind[static_cast<int>(*first)];
    }
  }
  // At rate 0.25, 2000 pages give about 500 faulty ones; the 400 to 600 band leaves room for the
  // hash's spread.
  EXPECT_GT(faulty, 400) << "about a quarter of 2000 pages";
  EXPECT_LT(faulty, 600);
  for (const FaultKind kind : faults.kinds) {
    // Four kinds over about 500 faulty pages give about 125 each; more than 50 shows each kind is
    // really drawn.
    EXPECT_GT(perKind[static_cast<int>(kind)], 50) << faultName(kind) << " is chosen too";
  }

  FaultOptions reseeded = faults;
  reseeded.seed = 8;
  int differs = 0;
  for (std::int32_t offset = 0; offset < 40 * 200; offset += 40) {
    // The bool adds 1 when either the faultiness or the kind of try 1 differs.
    differs += decideFault(faults, offset, 1) != decideFault(reseeded, offset, 1);
  }
  EXPECT_GT(differs, 20) << "another seed picks other pages and kinds";

  struct Case {
    const char* what;
    double rate;
    std::vector<std::int32_t> offsets;
    int tries;
    std::int32_t offset;
    std::vector<int> failingTries;  // of tries 1..6
  };
  // Each row sets rate, listed offsets and tries on the same seed and kinds, then lists which of
  // tries 1 to 6 must fail; rate 1 with tries 2 makes any page fail its first two tries.
  const Case cases[] = {
      {"a listed offset, transient", 0, {40, 80}, 1, 80, {1}},
      {"a listed offset, fails three times", 0, {40, 80}, 3, 40, {1, 2, 3}},
      {"a listed offset, permanent", 0, {40}, 0, 40, {1, 2, 3, 4, 5, 6}},
      {"an offset not listed", 0, {40}, 0, 0, {}},
      {"every page by rate", 1, {}, 2, 1200, {1, 2}},
      {"no page by rate", 0, {}, 0, 1200, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultOptions plan = faults;
    plan.rate = c.rate;
    plan.offsets = c.offsets;
    plan.tries = c.tries;
    for (int tryNumber = 1; tryNumber <= 6; ++tryNumber) {
      const bool failing = std::find(c.failingTries.begin(), c.failingTries.end(), tryNumber) !=
                           c.failingTries.end();
      EXPECT_EQ(decideFault(plan, c.offset, tryNumber).has_value(), failing) << tryNumber;
    }
  }
  FaultOptions none = faults;
  none.kinds.clear();
  // Rate 1 would make every page faulty, yet the empty kinds list still means no fault.
  none.rate = 1;
  EXPECT_FALSE(decideFault(none, 0, 1)) << "no kinds, no faults";
}

TEST(FaultInjection, ReadsTheCommandLineLists) {
  EXPECT_EQ(parseFaultKinds("refuse,silent,500,429,503,cut,garbage,huge,drip"),
            (std::vector<FaultKind>{FaultKind::kRefuse, FaultKind::kSilent, FaultKind::k500,
                                    FaultKind::k429, FaultKind::k503, FaultKind::kCut,
                                    FaultKind::kGarbage, FaultKind::kHuge, FaultKind::kDrip}));
  for (const auto& [kind, name] : {std::pair{FaultKind::kDrip, "drip"},
                                   std::pair{FaultKind::k429, "429"}}) {
    EXPECT_EQ(faultName(kind), name);
  }
  EXPECT_EQ(parseFaultOffsets("0,40,1200"), (std::vector<std::int32_t>{0, 40, 1200}));
  EXPECT_EQ(parseFaultTries("3"), 3);
  EXPECT_EQ(parseFaultTries("permanent"), 0);

  struct Bad {
    const char* text;
    const char* why;
  };
  // "500," ends in an empty item and "Cut" fails the exact, case-sensitive name match.
  for (const Bad& bad : {Bad{"", "empty"}, Bad{"500,", "empty item"}, Bad{"500,,cut", "empty item"},
                         Bad{"404", "no such kind"}, Bad{"Cut", "names are lower case"}}) {
    EXPECT_FALSE(parseFaultKinds(bad.text)) << bad.text << ": " << bad.why;
  }
  // 99999999999 exceeds int32, so from_chars reports it out of range.
  for (const Bad& bad : {Bad{"", "empty"}, Bad{"-40", "negative"}, Bad{"40,x", "not a number"},
                         Bad{"40 ", "trailing blank"}, Bad{"99999999999", "too large"}}) {
    EXPECT_FALSE(parseFaultOffsets(bad.text)) << bad.text << ": " << bad.why;
  }
  for (const Bad& bad : {Bad{"", "empty"}, Bad{"-1", "negative"}, Bad{"always", "unknown word"}}) {
    EXPECT_FALSE(parseFaultTries(bad.text)) << bad.text << ": " << bad.why;
  }
}

// What a client sees of every request to a service: its result, status and body.
std::vector<std::string> sequenceOfAnswers(Service& service, const std::vector<std::int32_t>& offsets,
                                           int rounds) {
  // One string per request in request order, so round r of page i sits at r times the page count
  // plus i.
  std::vector<std::string> seen;
  for (int round = 0; round < rounds; ++round) {
    for (const std::int32_t offset : offsets) {
      const Seen s = fetch(service.url(offset));
      seen.push_back(std::to_string(offset) + " " + curl_easy_strerror(s.code) + " " +
                     std::to_string(s.status) + " " + s.body);
    }
  }
  return seen;
}

TEST(FaultInjection, SameOptionsGiveTheSameFaults) {
  FaultOptions faults;
  faults.kinds = {FaultKind::kRefuse, FaultKind::k500, FaultKind::k429, FaultKind::k503,
                  FaultKind::kCut, FaultKind::kGarbage};
  faults.rate = 0.5;
  faults.seed = 42;
  // A faulty page fails twice, so the third round gets the normal answer.
  faults.tries = 2;
  std::vector<std::int32_t> offsets;
  // Eleven offsets, 0 to 400 in steps of 40.
  for (std::int32_t offset = 0; offset <= 400; offset += 40) offsets.push_back(offset);

  Service first(faults);
  Service second(faults);
  // A service without faults gives the normal answers to compare against.
  Service clean(ServiceOptions{});
  // Three rounds over 11 pages give 33 answers; the third round sits at indexes 22 to 32.
  const std::vector<std::string> a = sequenceOfAnswers(first, offsets, 3);
  const std::vector<std::string> b = sequenceOfAnswers(second, offsets, 3);
  const std::vector<std::string> normal = sequenceOfAnswers(clean, offsets, 1);
  // Two services with the same plan must answer alike, since each decision depends only on plan,
  // offset and try.
  EXPECT_EQ(a, b);

  const std::size_t pages = offsets.size();
  int faultyPages = 0;
  for (std::size_t i = 0; i < pages; ++i) {
    SCOPED_TRACE(offsets[i]);
    // Two failing tries, then the answer: the first two rounds agree on whether a page fails.
    const bool faulty = a[i] != normal[i];
    EXPECT_EQ(a[pages + i] != normal[i], faulty);
    EXPECT_EQ(a[2 * pages + i], normal[i]) << "the third try is answered normally";
    faultyPages += faulty;
  }
  // At rate 0.5, some but not all of the 11 pages should be faulty, otherwise the comparison above
  // proves nothing.
  EXPECT_GT(faultyPages, 0);
  EXPECT_LT(faultyPages, static_cast<int>(pages));

  // Log lines of a refused request may come after the next request's; compare them as sets.
  ASSERT_TRUE(eventually([&] { return second.requestLines().size() == a.size(); }));
  std::vector<std::string> logA = first.requestLines();
  std::vector<std::string> logB = second.requestLines();
  std::sort(logA.begin(), logA.end());
  std::sort(logB.begin(), logB.end());
  EXPECT_EQ(logA, logB);

  FaultOptions reseeded = faults;
  reseeded.seed = 43;
  // Seed 43 is compared with the first round of seed 42; a different seed should change at least
  // one of the 11 answers.
  Service other(reseeded);
  EXPECT_NE(sequenceOfAnswers(other, offsets, 1),
            std::vector<std::string>(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(pages)));
}

TEST(FaultInjection, TransientFaultsAnswerNormallyAfterTheirTries) {
  // Both encodings: after its failing tries, the faulty service must send the same bytes as a
  // clean one in either.
  for (const Charset charset : {Charset::kUtf8, Charset::kGbk}) {
    SCOPED_TRACE(charset == Charset::kGbk ? "gbk" : "utf-8");
    ServiceOptions options;
    options.charset = charset;
    Service clean(options);
    // A 503 for the first two tries at offset 40 only.
    options.faults = faultsAt({40}, {FaultKind::k503}, 2);
    Service service(options);

    const Seen expected = fetch(clean.url(40));
    ASSERT_EQ(expected.status, 200);
    const Seen first = fetch(service.url(40));
    EXPECT_EQ(first.status, 503);
    EXPECT_EQ(fetch(service.url(40)).status, 503);
    const Seen third = fetch(service.url(40));
    EXPECT_EQ(third.code, CURLE_OK);
    EXPECT_EQ(third.status, 200);
    EXPECT_EQ(third.body, expected.body) << "byte for byte";
    EXPECT_EQ(fetch(service.url(0)).body, fetch(clean.url(0)).body) << "offset 0 never fails";

    // requestCount counts faulty and answered requests alike: three at 40, one at 0 and none at
    // 80.
    EXPECT_EQ(service->requestCount(40), 3);
    EXPECT_EQ(service->requestCount(0), 1);
    EXPECT_EQ(service->requestCount(80), 0);
    // Four requests reached the faulty service, three at offset 40 and one at 0; the clean
    // service's requests are logged apart.
    ASSERT_TRUE(eventually([&] { return service.requestLines().size() == 4; }));
    // Answered requests keep the line they always had; faulty ones name the fault. A line is
    // written after its answer, so the next request's may come first.
    const std::string refused = "GET " + searchTarget(40) + " -> 503, " +
                                std::to_string(first.body.size()) + " bytes, fault 503 (try ";
    // A fault line adds the kind and its try number after the usual status and byte count.
    std::vector<std::string> expectedLines{
        refused + "1)",
        refused + "2)",
        "GET " + searchTarget(40) + " -> 200, " + std::to_string(expected.body.size()) + " bytes",
        "GET " + searchTarget(0) + " -> 200, " + std::to_string(fetch(clean.url(0)).body.size()) +
            " bytes",
    };
    std::vector<std::string> lines = service.requestLines();
    std::sort(expectedLines.begin(), expectedLines.end());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, expectedLines);
  }
}

TEST(FaultInjection, PermanentFaultsLastUntilCleared) {
  Service clean(ServiceOptions{});
  // Every try at offsets 0 and 80 fails, with the kind drawn per try among 500, cut and refuse.
  Service service(faultsAt({0, 80}, {FaultKind::k500, FaultKind::kCut, FaultKind::kRefuse}, 0));
  for (int round = 0; round < 4; ++round) {
    for (const std::int32_t offset : {0, 80}) {
      const Seen s = fetch(service.url(offset));
      // Each of the three kinds fails either the transfer or the status, so one check covers them
      // all.
      EXPECT_TRUE(s.code != CURLE_OK || s.status != 200) << offset << " round " << round;
    }
  }
  EXPECT_EQ(fetch(service->baseUrl() + "/notice.html").status, 200)
      << "only search requests get faults";

  // The service recovers: the same URLs now get their answers.
  service->setFaults({});
  for (const std::int32_t offset : {0, 80}) {
    const Seen s = fetch(service.url(offset));
    EXPECT_EQ(s.status, 200);
    EXPECT_EQ(s.body, fetch(clean.url(offset)).body);
  }
  // Four failing rounds plus the recovered request make five per offset; setFaults leaves
  // requestCount alone.
  EXPECT_EQ(service->requestCount(0), 5);
  EXPECT_EQ(service->requestCount(80), 5);

  // A new plan counts tries from the start again, even for URLs asked before.
  service->setFaults(faultsAt({0}, {FaultKind::k429}, 1));
  // With tries 1, the first request under the new plan fails with 429 even though offset 0 was
  // asked five times before, and the next one is answered.
  EXPECT_EQ(fetch(service.url(0)).status, 429);
  EXPECT_EQ(fetch(service.url(0)).status, 200);
}

TEST(FaultInjection, EachKindAsTheClientSeesIt) {
  Service clean(ServiceOptions{});
  const std::string answer = fetch(clean.url(0)).body;
  ASSERT_GT(answer.size(), 1000u);
  const auto size = static_cast<curl_off_t>(answer.size());

  enum class Body { kNothing, kHtml, kHalfOfTheAnswer, kStartOfTheAnswer };
  constexpr curl_off_t kAsReceived = -2;  // Content-Length equals the body that arrived
  struct Case {
    FaultKind kind;
    CURLcode code;
    long status;  // 0: no status line arrived
    const char* retryAfter;
    Body body;
    curl_off_t declared;
  };
  // A client with a 2 s timeout sees each row; drip sends one byte per 100 ms, so about 20 bytes
  // of an answer over 1000 arrive before the timeout, and silent sends nothing.
  const Case cases[] = {
      {FaultKind::kRefuse, CURLE_GOT_NOTHING, 0, "", Body::kNothing, -1},
      {FaultKind::kSilent, CURLE_OPERATION_TIMEDOUT, 0, "", Body::kNothing, -1},
      {FaultKind::k500, CURLE_OK, 500, "", Body::kHtml, kAsReceived},
      {FaultKind::k429, CURLE_OK, 429, "3", Body::kHtml, kAsReceived},
      {FaultKind::k503, CURLE_OK, 503, "3", Body::kHtml, kAsReceived},
      {FaultKind::kCut, CURLE_PARTIAL_FILE, 200, "", Body::kHalfOfTheAnswer, size},
      {FaultKind::kGarbage, CURLE_OK, 200, "", Body::kHtml, kAsReceived},
      // The client's size cap (as the program's client has) turns it down from the header.
      {FaultKind::kHuge, CURLE_FILESIZE_EXCEEDED, 200, "", Body::kNothing,
       static_cast<curl_off_t>(kHugeBodyBytes)},
      {FaultKind::kDrip, CURLE_OPERATION_TIMEDOUT, 200, "", Body::kStartOfTheAnswer, size},
  };
  for (const Case& c : cases) {
    const std::string name(faultName(c.kind));
    SCOPED_TRACE(name);
    FaultOptions faults = faultsAt({0}, {c.kind}, 0);
    // 3 rather than the default 1, so the Retry-After check shows that the option is used.
    faults.retryAfterSeconds = 3;
    Service service(faults);

    FetchOptions options;
    // A 64 MiB cap, below the 100 MiB huge body, so libcurl turns that body down from its
    // Content-Length.
    options.maxBytes = curl_off_t{64} << 20;
    const Seen seen = fetch(service.url(0), options);
    EXPECT_EQ(seen.code, c.code) << curl_easy_strerror(seen.code);
    EXPECT_EQ(seen.status, c.status);
    EXPECT_EQ(seen.retryAfter, c.retryAfter);
    // Where an answer ends normally, the declared length must match what arrived; cut and drip
    // declare the whole answer's length although less arrives.
    EXPECT_EQ(seen.declared, c.declared == kAsReceived ? static_cast<curl_off_t>(seen.bytes)
                                                       : c.declared);
    switch (c.body) {
      case Body::kNothing:
        EXPECT_EQ(seen.bytes, 0u);
        break;
      case Body::kHtml:
        // The body must start with '<'; the garbage body is held to this check too, which shows it
        // is not JSON.
        EXPECT_EQ(seen.body.rfind("<", 0), 0u) << seen.body;
        EXPECT_EQ(seen.body.find("searchResult"), std::string::npos) << "not the answer";
        break;
      case Body::kHalfOfTheAnswer:
        EXPECT_EQ(seen.body, answer.substr(0, answer.size() / 2));
        break;
      case Body::kStartOfTheAnswer:
        EXPECT_GT(seen.bytes, 0u);
        EXPECT_LT(seen.bytes, answer.size());
        EXPECT_EQ(seen.body, answer.substr(0, seen.body.size()));
        break;
    }
    // The service finishes with every request on its own once the client is gone (the line is
    // written after the answer), so a faulty request never keeps a worker.
    EXPECT_TRUE(eventually([&] { return service.requestLines().size() == 1; }));
    const std::vector<std::string> lines = service.requestLines();
    if (!lines.empty()) {
      // The log names the kind as faultName does, and try 1 because it was the only request.
      EXPECT_NE(lines[0].find(", fault " + name + " (try 1)"), std::string::npos) << lines[0];
    }
  }
}

TEST(FaultInjection, StoppingEndsHeldRequests) {
  for (const FaultKind kind : {FaultKind::kSilent, FaultKind::kDrip, FaultKind::kHuge}) {
    SCOPED_TRACE(faultName(kind));
    Service service(faultsAt({0}, {kind}, 0));
    std::atomic<std::uint64_t> progress{0};
    FetchOptions options;
    options.timeout = 60s;  // the client would wait far longer than the test
    options.keepBody = false;
    options.progress = &progress;
    // The huge body is read slowly enough to be still on its way when the service stops.
    options.maxBytesPerSecond = 4 << 20;
    auto client = std::async(std::launch::async, [&] { return fetch(service.url(0), options); });
    // A silent request sends nothing, so its arrival shows only in requestCount; drip and huge
    // show it through their first bytes.
    ASSERT_TRUE(eventually([&] {
      return kind == FaultKind::kSilent ? service->requestCount(0) == 1 : progress > 0;
    }));

    // Both waits are bounded: stop must end the held request, and the client must then return well
    // before its own 60 s timeout.
    finishesWithin(20s, "stopping the service", [&] { service->stop(); });
    Seen seen;
    finishesWithin(20s, "the client after the stop", [&] { seen = client.get(); });
    EXPECT_NE(seen.code, CURLE_OK) << "ended without the whole answer";
  }
}

// Reads a field in kB such as "VmRSS:   1234 kB"; stoull skips the leading blanks and stops before
// "kB", and a missing field gives 0.
std::uint64_t statusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::string(field).size()));
  }
  return 0;
}

// Uses /proc, so where opening clear_refs fails the test is skipped rather than failed.
TEST(FaultInjection, HugeBodiesAreStreamed) {
  Service service(faultsAt({0}, {FaultKind::kHuge}, 0));
  // Writing 5 to clear_refs resets the peak resident size, so the peak below is this transfer's.
  if (!(std::ofstream("/proc/self/clear_refs") << "5")) {
    GTEST_SKIP() << "the peak resident size cannot be reset here";
  }
  const std::uint64_t before = statusKilobytes("VmRSS:");
  FetchOptions options;
  options.timeout = 120s;
  options.keepBody = false;
  // The client discards the body, and the service runs in this same process, so the peak's growth
  // is the service's.
  const Seen seen = fetch(service.url(0), options);
  const std::uint64_t peak = statusKilobytes("VmHWM:");
  EXPECT_EQ(seen.code, CURLE_OK);
  EXPECT_EQ(seen.bytes, kHugeBodyBytes);
  ASSERT_GT(before, 0u);
  // Less than 32 MiB (32 << 10 kB) of growth while sending 100 MiB means the body is streamed, not
  // built in memory; min keeps the subtraction from wrapping.
  EXPECT_LT(peak - std::min(peak, before), 32u << 10)
      << "the service grew by " << (peak - before) / 1024 << " MiB while sending 100 MiB";
}

}  // namespace
}  // namespace vellox::directory
