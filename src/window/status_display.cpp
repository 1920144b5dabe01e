/*
 * Writes the run counters into the status-bar value panels as rounded text, and sizes the progress
 * label from a ratio and the client width, then moves the marker label to its right end.
 */
#include "window/status_display.h"

#include <algorithm>
#include <cmath>

namespace vellox {
namespace {

// Widths beyond this are cut off by the window edge anyway, and the window system refuses larger
// widget sizes.
constexpr double kMaxWidth = 16777215.0;

Text roundedText(double value) {
  // A non-finite value prints as "0". A page target of 0 gives listings / 0.0, which is infinity,
  // or NaN when listings is also 0.
  return std::isfinite(value) ? intToText(static_cast<int64_t>(roundHalfAway(value))) : Text("0");
}

}  // namespace

void updateStatusBar(Window& window, const RunCounters& counters) {
  const int32_t listings = counters.g_listingCount;
  const int32_t target = counters.g_pageTarget;
  window.setStatusPanel(Control::状态条1, 1, intToText(counters.g_totalHits));
  window.setStatusPanel(Control::状态条1, 3, intToText(listings));
  window.setStatusPanel(Control::状态条1, 5, intToText(target));
  // For example, 60 listings gives 60 / 40 = 1.5, which rounds away from zero to 2.
  window.setStatusPanel(Control::状态条1, 7, roundedText(listings / 40.0));
  // 60 listings with target 2 gives 60 / 80 * 100 = 75, so the panel shows "75%".
  window.setStatusPanel(Control::状态条1, 8,
                        roundedText(listings / (target * 40.0) * 100.0) + "%");
}

void updateProgressBar(Window& window, float ratio) {
  // 0.999 rounds to 1.00, giving the full 555 of a 555-pixel client; 0.5 gives 277.5, which is
  // truncated to 277 on the next line.
  const double x = roundHalfAway(ratio, 2);
  const double width = x * window.clientWidth();
  // The clamp keeps the value inside int range before truncating; infinity and NaN fail isfinite
  // and give 0.
  const int newWidth = std::isfinite(width) ? static_cast<int>(std::clamp(width, 0.0, kMaxWidth)) : 0;
  window.setWidth(Control::标签_进度, newWidth);
  // The left and width are read back from the window after setting, so the marker stands at the
  // width actually stored.
  window.setLeft(Control::标签_进度2,
                 window.left(Control::标签_进度) + window.width(Control::标签_进度));
}

}  // namespace vellox
