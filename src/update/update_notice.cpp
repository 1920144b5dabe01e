#include "update/update_notice.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "text/gbk_literal.h"
#include "text/percent.h"

namespace vellox {
namespace {

using namespace literals;

struct Markers {
  std::string_view start;
  std::string_view end;
};

constexpr Markers kVersionMarkers{"**--**", "--**--"};
constexpr Markers kAddressMarkers{"##--##", "--##--"};
constexpr Markers kNotesMarkers{"++--++", "--++--"};

// An announced version this close to 0 counts as no announcement at all.
constexpr float kVersionGuard = 1e-7f;

// The text between the first start marker and the first end marker after it. The end marker is
// searched behind the whole start marker: the two may share characters ("**--**--**--"), and an
// end marker overlapping the start one must not count.
Text section(const Text& page, const Markers& markers) {
  const int32_t start = findText(page, markers.start);
  if (start < 0) return {};
  const auto from = start + static_cast<int32_t>(markers.start.size());
  const int32_t end = findText(page, markers.end, from);
  if (end < 0) return {};
  return page.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(end - from));
}

// Only the browser may receive the address: a page that names a local file or a program must not
// get the system to open or run it.
bool isWebAddress(std::string_view address) {
  auto startsWith = [&](std::string_view scheme) {
    return findText(address.substr(0, scheme.size()), scheme) == 1;
  };
  return startsWith("http://") || startsWith("https://");
}

Text formatNumber(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

Text updateQuestion(float newVersion, const Text& notes, const Text& downloadAddress) {
  return "检测到更新："_gbk + programVersionText() + "-->" +
         formatNumber("%.6g", static_cast<double>(newVersion)) + "\r\n" + notes + "\r\n" +
         percentDecodeUtf8(downloadAddress) + "\r\n现在去下载?"_gbk;
}

}  // namespace

bool checkForUpdate(HttpClient& http, const ProgramConfig& config, float current,
                    float& newVersion, Text& downloadAddress, Text& notes) {
  const Text page = http.get(config.updateNoticeUrl);
  newVersion = static_cast<float>(textToDecimal(removeBlanks(section(page, kVersionMarkers))));
  downloadAddress = removeBlanks(section(page, kAddressMarkers));
  notes = section(page, kNotesMarkers);
  return std::fabs(newVersion) > kVersionGuard && newVersion > current;
}

void offerUpdate(Window& window, HttpClient& http, Launcher& launcher,
                 const ProgramConfig& config) {
  float newVersion = 0;
  Text downloadAddress;
  Text notes;
  if (!checkForUpdate(http, config, static_cast<float>(kProgramVersion), newVersion,
                      downloadAddress, notes)) {
    return;
  }
  // Asking about an address that will not be opened would only leave the user puzzled.
  if (!isWebAddress(downloadAddress)) return;
  const MessageAnswer answer = window.messageBox(updateQuestion(newVersion, notes, downloadAddress),
                                                 "更新"_gbk, MessageButtons::kYesNo,
                                                 MessageIcon::kNone);
  // The browser gets the address as the page wrote it; decoding is for the user's eyes only.
  if (answer == MessageAnswer::kYes) launcher.openAddress(downloadAddress);
}

}  // namespace vellox
