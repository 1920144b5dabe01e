// QtWindow: the main window drawn with Qt widgets, behind the Window interface.
//
// Widgets are built from the layout table and carry the control names as objectName. Setting a
// text from code always runs the text-changed reaction, once, before returning; the user's edits
// run it through Qt's signals.
//
// Calls from other threads. A collection worker makes some sixteen calls per listing; a round
// trip to the window's thread for each would make the window, not the network, the slow part of
// a run. So a call from a worker takes one of three paths:
// - Writes that return nothing and run no reaction (caption, ticks, enabled, visible, current
//   tab, place and width, timer period, combo items and selection, tree nodes, status panels)
//   are queued for the window's thread and return at once. appendTreeNode returns at once too:
//   a node's number is handed out when its call is queued.
// - Reads of what a run reads for every listing (the text of one-line edit boxes and combo
//   boxes, ticks, combo items and selection, left and width, the client width) are answered at
//   once from a copy kept under a lock. The copy shows every control as it will be once the
//   queued writes are applied, so a worker's read sees every write the worker made itself, and
//   every change the user made up to the moment the window's thread processed it.
// - Everything else waits until it has run on the window's thread: setText (its change reaction
//   runs before it returns), message boxes and the file dialog (they answer), the other reads.
//   These travel through the same queue, so they come after every write queued before them.
// The window's thread applies the queue strictly in order, so what the user sees keeps the order
// of the calls. Any call made on the window's thread first applies what is queued, so a reaction
// or a test there sees every write a worker has made; a widget read directly, past this class,
// may lag behind until such a call (or the event loop) has applied the queue.
#pragma once

#include <QWidget>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <QMetaObject>
#include <QThread>

// moc cannot read the non-ASCII control names; it needs nothing from these headers.
#ifndef Q_MOC_RUN
#include "window/window.h"
#include "window/window_layout.h"
#endif

class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace vellox {

class QtWindow final : public QWidget, public Window {
  Q_OBJECT

 public:
  // A worker's write waits while this many calls are queued for the window's thread, so that a
  // worker writing faster than the window can apply cannot grow the queue without bound (the
  // limit holds a few megabytes, some two thousand listings of a run).
  static constexpr std::size_t kMaxQueuedCalls = 1 << 15;

  QtWindow();
  ~QtWindow() override;

  // The widget of a control (nullptr for the timer and the file dialog).
  QWidget* widget(Control control) const;

  // --- Window ---
  void setEvents(WindowEvents* events) override;
  Text caption() override;
  void setCaption(const Text& caption) override;
  Text text(Control control) override;
  void setText(Control control, const Text& text) override;
  bool ticked(Control control) override;
  void setTicked(Control control, bool ticked) override;
  bool enabled(Control control) override;
  void setEnabled(Control control, bool enabled) override;
  bool visible(Control control) override;
  void setVisible(Control control, bool visible) override;
  int currentTab(Control control) override;
  void setCurrentTab(Control control, int page) override;
  int left(Control control) override;
  void setLeft(Control control, int left) override;
  int width(Control control) override;
  void setWidth(Control control, int width) override;
  int clientWidth() override;
  int timerPeriod(Control timer) override;
  void setTimerPeriod(Control timer, int milliseconds) override;
  void clearItems(Control combo) override;
  void addItem(Control combo, const Text& text, int32_t value) override;
  int itemCount(Control combo) override;
  Text itemText(Control combo, int position) override;
  int32_t itemValue(Control combo, int position) override;
  int selectedItem(Control combo) override;
  void selectItem(Control combo, int position) override;
  TreeNode appendTreeNode(Control tree, TreeNode parent, const Text& text) override;
  void clearTree(Control tree) override;
  Text statusPanel(Control statusBar, int panel) override;
  void setStatusPanel(Control statusBar, int panel, const Text& text) override;
  MessageAnswer messageBox(const Text& text, const Text& title, MessageButtons buttons,
                           MessageIcon icon) override;
  std::optional<Text> showFileDialog(Control dialog, const FileDialogRequest& request) override;
  // On the window's thread: applies what workers have queued, then handles pending input.
  void processEvents() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private slots:
  // The wake-up a worker posts when it queues a call while the window's thread is idle.
  void runPendingCalls();

 private:
  // The properties a worker reads without waiting, as each control will show them once every
  // queued write is applied.
  enum MirroredProperty { kTicked, kLeft, kWidth, kItems, kMirroredPropertyCount };
  struct MirroredControl {
    Text text;  // one-line edit boxes
    bool ticked = false;
    int left = 0;
    int width = 0;
    std::vector<std::pair<Text, int32_t>> items;  // combo boxes
    int selected = -1;
    // Writes from workers queued and not yet applied, per property. While one is pending the
    // copy already holds its result and the widget does not: the copy must not follow the widget.
    std::array<int, kMirroredPropertyCount> pending{};
  };
  struct QueuedCall {
    uint64_t place;
    std::function<void()> run;
  };
  enum class Caller { kWindowThread, kWorkerWrite, kWorkerWaits };
  struct TreeNodes;

  bool onWindowThread() const { return QThread::currentThread() == thread(); }

  // Runs `f` on the window's thread and returns its result: there after applying what is queued,
  // from another thread through the queue, waiting until `f` has run.
  template <typename F>
  std::invoke_result_t<F&> onWindowThread(F f) {
    using R = std::invoke_result_t<F&>;
    if (onWindowThread()) {
      catchUp();
      return f();
    }
    if constexpr (std::is_void_v<R>) {
      callFromWorker(f);
    } else {
      R result{};
      callFromWorker([&] { result = f(); });
      return result;
    }
  }

  // Queues `call` and waits until the window's thread has run it. The call travels through a
  // queue of our own under standard mutexes, so that thread checkers can follow the hand-over
  // (Qt's event queue is guarded by a lock they cannot see).
  void callFromWorker(const std::function<void()>& call);

  // A write with no property that workers read back: on the window's thread it is applied before
  // returning, from a worker it is queued.
  void write(std::function<void()> apply);
  // A write to mirrored properties. `record` makes the write's change to the copy (under the
  // lock) and returns false when the write would change nothing; it runs for workers only. On the
  // window's thread the copy follows the widgets once the write is applied.
  void writeMirrored(std::vector<Control> affected, MirroredProperty property,
                     std::function<void()> apply, const std::function<bool()>& record);

  // Takes the queue's lock; a worker's write first waits while the queue is full.
  std::unique_lock<std::mutex> lockQueue(Caller caller);
  // Appends `run` to the queue, releases `lock` and wakes the window's thread when needed.
  // Returns the call's place in the queue.
  uint64_t enqueue(std::unique_lock<std::mutex>& lock, std::function<void()> run, Caller caller);
  // Runs the oldest queued call if its place is at most `last`; false when there is none.
  bool runOneQueued(uint64_t last);
  // On the window's thread: runs the queued calls up to `last` (everything queued so far when
  // not given) and puts the tree nodes built meanwhile into their views.
  void catchUp(std::optional<uint64_t> last = std::nullopt);
  // One batch of queued calls from the event loop, then decides when the next one runs.
  void runBatch(bool woken);

  // The copy of `control` as its widget shows it now (window's thread).
  MirroredControl readWidget(Control control) const;
  // Copies the widget's state of `control` into the mirror, for every property that no queued
  // write is about to change.
  void refreshMirror(Control control);
  // A worker's write to `property` of `affected` has been applied.
  void settleMirror(const std::vector<Control>& affected, MirroredProperty property);
  MirroredControl& mirror(Control control) {
    return mirror_[static_cast<std::size_t>(control)];
  }
  // Runs `f` under the lock that guards the queue and the copy; returns its result.
  template <typename F>
  auto locked(F f) {
    const std::lock_guard lock(mutex_);
    return f();
  }

  TreeNodes* treeOf(Control control);
  void addTreeNode(TreeNodes& tree, TreeNode parent, TreeNode node, const QString& text);
  void insertBuiltTreeNodes();

  void build();
  QWidget* create(const ControlLayout& entry, QWidget* parent);
  void connectEvents(const ControlLayout& entry, QWidget* widget);

  std::array<QWidget*, kControlCount> widgets_{};
  QTimer* timer_ = nullptr;
  WindowEvents* events_ = nullptr;
  bool created_ = false;
  std::optional<Text> lastDialogPath_;
  std::vector<std::unique_ptr<TreeNodes>> trees_;  // window's thread only
  // Runs the next batch while workers keep writing, so that they need not wake the thread.
  QTimer* batchTimer_ = nullptr;
  std::atomic<int> clientWidth_{0};

  // Guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable queueHasRoom_;
  std::deque<QueuedCall> queue_;
  uint64_t lastPlace_ = 0;
  bool wakePosted_ = false;     // a runPendingCalls is on its way
  bool batchTimerArmed_ = false;  // batchTimer_ runs the next batch; writes need not wake
  TreeNode lastNode_ = kNoTreeNode;
  std::array<MirroredControl, kControlCount> mirror_;
};

}  // namespace vellox
