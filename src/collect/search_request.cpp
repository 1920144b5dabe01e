/*
 * Turns the search name and region into request parameters, fills the page address template with
 * them, and fetches result pages. fetchSearchPage makes a single get and stores the hit count in
 * the state. fetchAnswerPage fetches again after each failure until the answer holds the search
 * result member, waiting as the retry policy and the server's Retry-After ask, and ends early when
 * stop returns true.
 */
#include "collect/search_request.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "text/codepage.h"
#include "text/gbk_literal.h"
#include "text/percent.h"

namespace vellox {

using namespace literals;

// The keyword stays in GBK when percent-encoded, unlike the region, which is converted to UTF-8
// first.
Text encodeKeyword(const Text& name) { return percentEncode(removeBlanks(name)); }

Text encodeRegion(const Text& province, const Text& city) {
  // Example: province and city both the same name give just that name; different ones give
  // "province:city".
  Text region = city != province ? province + ":" + city : province;
  region = replaceAll(region, "所有地区"_gbk, "");
  return percentEncode(gbkToUtf8(region));
}

std::string buildSearchUrl(const ProgramConfig& config, const Text& keywordParam,
                           const Text& regionParam, int32_t offset) {
  // The leading ":" joins a non-empty region to the country code already in the template; an empty
  // region adds nothing.
  const Text regionPart = regionParam.empty() ? Text() : ":" + regionParam;
  Text url = replaceAll(kSearchUrlTemplate, "{host}", config.searchHost);
  url = replaceAll(url, "{u}", keywordParam);
  url = replaceAll(url, "{dq}", regionPart);
  url = replaceAll(url, "{e}", intToText(kPageSize));
  url = replaceAll(url, "{n}", intToText(offset));
  return url;
}

int32_t readTotalHits(std::string_view answer) {
  static constexpr std::string_view kMarker = "searchResultfoAllNum\":\"";
  const int32_t marker = findText(answer, kMarker);
  if (marker < 0) return 0;
  const int32_t valueStart = marker + static_cast<int32_t>(kMarker.size());
  const int32_t closingQuote = findText(answer, "\"", valueStart);
  if (closingQuote < 0) return 0;
  return textToInt(answer.substr(valueStart - 1, closingQuote - valueStart));
}

Text fetchSearchPage(HttpClient& http, const ProgramConfig& config, ProgramState& state,
                     int32_t offset) {
  Text answer = http.get(buildSearchUrl(config, state.g_keywordParam, state.g_regionParam, offset));
  state.g_totalHits = readTotalHits(answer);
  return answer;
}

bool isAnswerPage(const HttpResult& answer) {
  return answer.ok() && answer.body.find("\"searchResultInfo\"") != Text::npos;
}

std::optional<Text> fetchAnswerPage(HttpClient& http, const std::string& url,
                                    const RetryPolicy& policy, const std::function<bool()>& stop) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kSlice = std::chrono::milliseconds(20);
  // Tries run from 0 to waits.size(), so waits of {1s, 2s} allow up to three fetches with two
  // waits between them.
  for (std::size_t attempt = 0;; ++attempt) {
    HttpResult answer = http.fetch(url);
    if (isAnswerPage(answer)) return std::move(answer.body);
    if (attempt >= policy.waits.size()) return std::nullopt;
    auto wait = std::chrono::duration_cast<Clock::duration>(policy.waits[attempt]);
    // A Retry-After can only lengthen the policy's wait, and is capped by policy.maxRetryAfter.
    if (answer.retryAfterSeconds > 0) {
      const auto asked = std::min(std::chrono::seconds(answer.retryAfterSeconds), policy.maxRetryAfter);
      wait = std::max(wait, std::chrono::duration_cast<Clock::duration>(asked));
    }
    // Waits in short slices so that a pause asked for meanwhile ends the waiting at once.
    for (const auto until = Clock::now() + wait; Clock::now() < until;) {
      if (stop && stop()) return std::nullopt;
      std::this_thread::sleep_for(std::min<Clock::duration>(kSlice, until - Clock::now()));
    }
    // Asked once more after the wait, so a stop raised during the last slice ends things before
    // another fetch.
    if (stop && stop()) return std::nullopt;
  }
}

}  // namespace vellox
