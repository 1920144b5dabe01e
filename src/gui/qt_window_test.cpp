// The Qt window, on Qt's offscreen platform: its controls against the layout table, the Window
// contract across threads, start-up and closing.
#include "gui/qt_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "app/testing/fakes.h"
#include "directory_service.h"
#include "gui/qt_text.h"
#include "gui/widgets.h"
#include "platform/http_client.h"
#include "text/codepage.h"
#include "window/memory_window.h"

namespace vellox {
namespace {

// The one application shared by every test in the process; app() creates it on first use and
// ApplicationEnd deletes it.
QApplication* application = nullptr;

// Every test calls this first, so widgets are made only after the application exists. argc and
// argv are static because the application keeps referring to them for its whole life, so they must
// outlive it.
QApplication& app() {
  static int argc = 1;
  static char name[] = "gui_test";
  static char* argv[] = {name, nullptr};
  // Only the first call constructs; later calls return the same application, since a process holds
  // at most one.
  if (application == nullptr) application = new QApplication(argc, argv);
  return *application;
}

// The application ends after the tests, before the process's static objects: the input devices
// that typing and clicking create belong to it and must go while Qt's registry of them exists.
class ApplicationEnd final : public testing::Environment {
 public:
  // Runs once after the last test; resetting the pointer keeps a later app() call from handing out
  // a deleted object.
  void TearDown() override {
    delete application;
    application = nullptr;
  }
};
// Registering during static initialisation puts the environment in place before any test runs.
// Google Test takes ownership of it, and the variable exists only so that the call happens.
[[maybe_unused]] testing::Environment* const applicationEnd =
    testing::AddGlobalTestEnvironment(new ApplicationEnd);

// Runs the event loop until `done` holds or `limit` passes; returns `done()`.
template <typename Done>
bool pumpUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(5)) {
  // The deadline is taken once, so the total wait is bounded by `limit` however long each pass
  // takes.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    // Each pass handles pending events for at most 10 ms, so `done` is checked again at least that
    // often. Workers that wait for the window's thread can finish only while this runs.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Checked once more after the loop, so a condition that turns true at the deadline still counts.
  return done();
}

// Tells whether the widget found for a control is of the Qt class its layout kind calls for; w may
// be null, which only the kinds without a widget accept.
bool hasKind(QWidget* w, ControlKind kind) {
  switch (kind) {
    case ControlKind::kLabel: return qobject_cast<QLabel*>(w) != nullptr;
    case ControlKind::kLineEdit: return qobject_cast<QLineEdit*>(w) != nullptr;
    case ControlKind::kMultiLineEdit: return qobject_cast<QPlainTextEdit*>(w) != nullptr;
    // A drop-down list must also be non-editable, so an editable combo box fails this kind.
    case ControlKind::kComboBox: {
      auto* combo = qobject_cast<QComboBox*>(w);
      return combo != nullptr && !combo->isEditable();
    }
    case ControlKind::kButton: return qobject_cast<QPushButton*>(w) != nullptr;
    case ControlKind::kGroupBox: return qobject_cast<QGroupBox*>(w) != nullptr;
    case ControlKind::kCheckBox: return qobject_cast<QCheckBox*>(w) != nullptr;
    case ControlKind::kRadioButton: return qobject_cast<QRadioButton*>(w) != nullptr;
    // TabControl and StatusPanels are checked with dynamic_cast rather than qobject_cast.
    case ControlKind::kTabControl: return dynamic_cast<TabControl*>(w) != nullptr;
    case ControlKind::kTreeView: return qobject_cast<QTreeWidget*>(w) != nullptr;
    // Picture boxes are plain labels too, so a label entry and a picture entry pass the same test.
    case ControlKind::kPictureBox: return qobject_cast<QLabel*>(w) != nullptr;
    case ControlKind::kStatusBar: return dynamic_cast<StatusPanels*>(w) != nullptr;
    // Timers and file dialogs have no widget: the window must return null for them, and findChild
    // must find nothing by that name.
    case ControlKind::kTimer:
    case ControlKind::kFileDialog: return w == nullptr;
  }
  // Reached only for a value outside the enumerators the switch lists.
  return false;
}

// Walks the whole layout table and checks each control's widget, object name, parent, geometry,
// enabled state, tick, text and edit flags against its entry.
TEST(QtWindow, EveryControlMatchesTheLayoutTable) {
  app();
  QtWindow window;
  window.show();
  // The window's own size is the client area the table is laid out in.
  EXPECT_EQ(window.size(), QSize(kClientWidth, kClientHeight));
  EXPECT_EQ(window.pos(), QPoint(kWindowX, kWindowY));
  EXPECT_EQ(window.caption(), "Vellox");

  for (const ControlLayout& entry : windowLayout()) {
    const std::string_view name = controlName(entry.control);
    SCOPED_TRACE(std::string(name));
    // Each widget must carry its control's name as its Qt object name, so finding it by name and
    // asking the window must give the same pointer.
    QWidget* w = window.findChild<QWidget*>(QString::fromUtf8(name.data(), name.size()));
    EXPECT_EQ(w, window.widget(entry.control)) << "found by its name";
    // Fatal, since the checks below cast and measure the widget and would misread a wrong one.
    ASSERT_TRUE(hasKind(w, entry.kind));
    // A null widget passed hasKind only for a timer or file dialog, which has nothing more to
    // check.
    if (w == nullptr) continue;

    // Controls with no parent in the table sit directly on the window. A parent that is a tab
    // control means the given page of it, not the tab control itself.
    QWidget* expectedParent = &window;
    if (entry.parent) {
      expectedParent = window.widget(*entry.parent);
      if (entry.tabPage >= 0) {
        // A tabPage below 0 means the control is a direct child of its parent; otherwise the
        // parent entry must be a TabControl, as the result of the cast is used unchecked.
        expectedParent = dynamic_cast<TabControl*>(expectedParent)->page(entry.tabPage);
      }
    }
    EXPECT_EQ(w->parentWidget(), expectedParent);
    // The status bar's place follows the window's bottom edge rather than its table entry, so it
    // is checked by hand in the next test.
    if (entry.kind == ControlKind::kStatusBar) {
      // Docked instead; see the spot checks.
    } else if (entry.control == Control::标签5) {
      // Three lines of help: as tall as the font needs, at its place.
      EXPECT_EQ(w->geometry().topLeft(), QPoint(entry.x, entry.y));
      // The label may grow taller than the table says, but its bottom must stay inside its parent.
      EXPECT_GE(w->height(), entry.height);
      EXPECT_LE(w->geometry().bottom(), w->parentWidget()->height());
    } else {
      EXPECT_EQ(w->geometry(), QRect(entry.x, entry.y, entry.width, entry.height));
    }
    EXPECT_EQ(w->isEnabled(), entry.enabled);
    if (entry.kind == ControlKind::kCheckBox || entry.kind == ControlKind::kRadioButton) {
      EXPECT_EQ(window.ticked(entry.control), entry.ticked);
    }
    if (entry.kind != ControlKind::kComboBox && entry.kind != ControlKind::kStatusBar) {
      // The table holds UTF-8 while the window's texts are GBK bytes, so the expected text is
      // converted first. Combo boxes and the status bar have no single text to compare here.
      EXPECT_EQ(window.text(entry.control), utf8ToGbk(entry.text));
    }
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
      EXPECT_EQ(edit->isReadOnly(), entry.readOnly);
    }
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
      // Integer-only line edits are both centred and given a validator; a line edit with only one
      // of the two fails.
      EXPECT_EQ(line->alignment() == Qt::AlignCenter, entry.integerOnly);
      EXPECT_EQ(line->validator() != nullptr, entry.integerOnly);
    }
  }
  // The timer is no widget, so it is looked up as a QTimer by its name. At start it is stopped and
  // its period reads 0.
  auto* timer = window.findChild<QTimer*>(QString::fromUtf8("时钟_状态条"));
  ASSERT_NE(timer, nullptr);
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(window.timerPeriod(Control::时钟_状态条), 0);
}

TEST(QtWindow, SpotChecksAgainstTheWindowDescription) {
  // A few places written out by hand, so that a slip in the layout table is caught too.
  app();
  QtWindow window;
  EXPECT_EQ(window.widget(Control::按钮_采集)->geometry(), QRect(216, 46, 87, 21));
  EXPECT_EQ(window.text(Control::按钮_导出CSV), utf8ToGbk("结果_导出CSV"));
  EXPECT_EQ(window.widget(Control::选择框_展示名称)->parentWidget(), window.widget(Control::分组框1));
  EXPECT_TRUE(window.ticked(Control::选择框_展示名称));
  EXPECT_EQ(window.widget(Control::编辑框_About)->geometry(), QRect(10, 41, 328, 224));
  EXPECT_EQ(window.widget(Control::状态条1)->geometry(), QRect(0, 592, 555, 20))
      << "docked along the bottom edge, below the tab control";
  // 150 + 440 is 590, which must not pass the bar's top of 592 fixed above.
  EXPECT_LE(150 + 440, window.widget(Control::状态条1)->y()) << "nothing on the pages is covered";
  EXPECT_EQ(window.text(Control::标签_标题), "  <Brightmoor>");

  auto* tabs = dynamic_cast<TabControl*>(window.widget(Control::高级选择夹1));
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->tabBar()->count(), 3);
  EXPECT_EQ(tabs->tabBar()->tabText(0), QString::fromUtf8("检索结果"));
  EXPECT_EQ(tabs->tabBar()->tabText(1), QString::fromUtf8("参数配置*慎改"));
  EXPECT_EQ(tabs->tabBar()->tabText(2), QString::fromUtf8("About"));
  EXPECT_EQ(window.currentTab(Control::高级选择夹1), 0);

  auto* bar = dynamic_cast<StatusPanels*>(window.widget(Control::状态条1));
  ASSERT_NE(bar, nullptr);
  // Nine fixed widths, 465 pixels together, laid side by side from x = 0; panel 2, for example,
  // starts at 50 + 60 = 110.
  const int widths[] = {50, 60, 65, 50, 40, 50, 60, 50, 40};
  int x = 0;
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(bar->panel(i)->geometry(), QRect(x, 0, widths[i], 20)) << "panel " << i;
    x += widths[i];
  }
  // With 465 pixels used, the tenth panel, index 9, gets 555 - 465 = 90.
  EXPECT_EQ(bar->panel(9)->width(), 555 - x) << "the last panel takes the rest";
  EXPECT_EQ(window.statusPanel(Control::状态条1, 2), "NowNum:");

  // grab renders the widget to an image, so its top-left pixel shows the colour it paints; the
  // second line is sampled because it has width to render.
  auto* progress = window.widget(Control::标签_进度2);  // 标签_进度 starts 0 pixels wide
  EXPECT_EQ(progress->grab().toImage().pixelColor(0, 0), QColor(255, 0, 0))
      << "the progress line is red";
}

// Records reactions: which thread ran them and what the text was at that moment.
class Reactions final : public WindowEvents {
 public:
  // Holds the window so each text change can be read back while its reaction runs.
  explicit Reactions(Window& w) : window_(w) {}
  void onCreated() override { ++created; }
  void onClicked(Control) override { ++clicks; }
  // Records the thread and the text as they are during the reaction, so a test can tell on which
  // thread the change was applied and whether it was in place before the writer went on.
  void onTextChanged(Control c) override {
    onWindowThread = QThread::currentThread() == qApp->thread();
    seen = window_.text(c);
    ++changes;
  }
  void onItemSelected(Control) override { ++selections; }
  void onTimerTick(Control) override {}
  void onCloseRequested() override {}

  // Atomic because the window's thread bumps them while a worker or the test thread reads them.
  std::atomic<int> created{0}, clicks{0}, changes{0}, selections{0};
  std::atomic<bool> onWindowThread{false};
  // Plain; the tests read it only after the worker that caused the change has been joined.
  Text seen;

 private:
  Window& window_;
};

// A worker's setText must run its reaction on the window's thread and return only after it. Tree
// appends from several workers must all arrive under the right parents.
TEST(QtWindow, ContractHoldsForCallsFromWorkers) {
  app();
  QtWindow window;
  Reactions reactions(window);
  window.setEvents(&reactions);
  window.show();

  std::atomic<bool> done{false};
  std::atomic<bool> reactedBeforeReturn{false};
  Text readBack;
  // The worker's setText waits on the window's thread, so the test thread pumps the event loop
  // below; without that the worker would never finish.
  std::thread worker([&] {
    window.setText(Control::编辑框_名称, utf8ToGbk("五金"));
    // Read right after setText returns: the count must already be 1, and the reaction must have
    // run on the window's thread.
    reactedBeforeReturn = reactions.changes == 1 && reactions.onWindowThread;
    readBack = window.text(Control::编辑框_名称);
    done = true;
  });
  EXPECT_TRUE(pumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(reactedBeforeReturn) << "the reaction ran on the window's thread before setText returned";
  EXPECT_EQ(readBack, utf8ToGbk("五金"));
  EXPECT_EQ(reactions.seen, utf8ToGbk("五金"));

  window.setText(Control::编辑框_名称, utf8ToGbk("五金"));
  // Called on the window's thread this time; the count goes from 1 to 2 though the text is
  // unchanged.
  EXPECT_EQ(reactions.changes, 2) << "setting the same text again is still a change";

  // Several workers appending at once: every node arrives, each under its own parent.
  constexpr int kWorkers = 4, kListings = 50;
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  // Four workers each add 50 listings with one child, 200 top-level nodes in all, with their
  // appends interleaving.
  for (int t = 0; t < kWorkers; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < kListings; ++i) {
        // The returned handle is used at once as the child's parent, before the node need exist in
        // the view.
        const TreeNode parent =
            window.appendTreeNode(Control::树型框_JSON_search, kNoTreeNode, "listing");
        window.appendTreeNode(Control::树型框_JSON_search, parent, "field");
      }
      ++finished;
    });
  }
  // Waits only for the workers to finish their loops; that alone does not mean every append has
  // reached the tree.
  EXPECT_TRUE(pumpUntil([&] { return finished == kWorkers; }));
  for (std::thread& t : workers) t.join();
  // The appends did not wait for the window; a call on its thread applies what they queued.
  window.processEvents();
  auto* tree = qobject_cast<QTreeWidget*>(window.widget(Control::树型框_JSON_search));
  // 4 × 50 = 200 listings; each must have exactly one child, so no child went under another
  // worker's listing.
  ASSERT_EQ(tree->topLevelItemCount(), kWorkers * kListings);
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    EXPECT_EQ(tree->topLevelItem(i)->childCount(), 1);
  }
  // Clearing from the window's thread takes effect before it returns.
  window.clearTree(Control::树型框_JSON_search);
  EXPECT_EQ(tree->topLevelItemCount(), 0);
}

// Single calls on the window's thread: exact text round trips, combo box positions and values,
// radio unticking, clicks, and the place and size setters.
TEST(QtWindow, ControlsBehaveAsTheProgramExpects) {
  app();
  QtWindow window;
  Reactions reactions(window);
  window.setEvents(&reactions);

  // Multi-line texts keep CR LF, and a lone LF or CR inside a line, exactly.
  const Text fieldList = "searchResultfoLatitude--\n" + utf8ToGbk("纬度") + "\r\nx\ry\r\n";
  window.setText(Control::编辑框_JSON_子路径, fieldList);
  EXPECT_EQ(window.text(Control::编辑框_JSON_子路径), fieldList);

  // Combo boxes: adding selects nothing; selecting from code runs no reaction.
  window.addItem(Control::组合框_正则过滤, utf8ToGbk("不过滤"), 0);
  window.addItem(Control::组合框_正则过滤, utf8ToGbk("名称"), 1);
  // -1 means nothing selected, and with no selection the combo box's text is empty.
  EXPECT_EQ(window.selectedItem(Control::组合框_正则过滤), -1);
  EXPECT_EQ(window.text(Control::组合框_正则过滤), "");
  window.selectItem(Control::组合框_正则过滤, 1);
  EXPECT_EQ(window.text(Control::组合框_正则过滤), utf8ToGbk("名称"));
  EXPECT_EQ(window.itemValue(Control::组合框_正则过滤, 1), 1);
  // Position 9 is past the two items, so an out-of-range position reads as empty text rather than
  // failing.
  EXPECT_EQ(window.itemText(Control::组合框_正则过滤, 9), "");
  // selectItem from code did not call onItemSelected.
  EXPECT_EQ(reactions.selections, 0);

  // Radio buttons can be unticked from code; clicks reach the program.
  window.setTicked(Control::单选框_正则手机, true);
  // The second call must untick it, though a user cannot untick a radio button by clicking it.
  window.setTicked(Control::单选框_正则手机, false);
  EXPECT_FALSE(window.ticked(Control::单选框_正则手机));
  // click() delivers the reaction before it returns, so the count is already 1 on the next line.
  qobject_cast<QPushButton*>(window.widget(Control::按钮_采集))->click();
  EXPECT_EQ(reactions.clicks, 1);

  window.setLeft(Control::标签_进度2, 120);
  window.setWidth(Control::标签_进度, 119);
  EXPECT_EQ(window.left(Control::标签_进度2), 120);
  EXPECT_EQ(window.width(Control::标签_进度), 119);
  // Moving and resizing controls leaves the client width as it was.
  EXPECT_EQ(window.clientWidth(), kClientWidth);
  window.setVisible(Control::树型框_JSON_search, false);
  EXPECT_FALSE(window.visible(Control::树型框_JSON_search));
}

// Reads that do not wait for the window's thread run on a worker of their own; the caller joins
// it without running the event loop.
template <typename Read>
auto readOnWorker(Read read) {
  decltype(read()) result{};
  std::thread([&] { result = read(); }).join();
  return result;
}

// A tree view's nodes in order, one line each, children indented under their parent.
void appendTreeLines(const QTreeWidgetItem* item, const std::string& indent,
                     std::vector<std::string>& lines) {
  // Depth-first, a parent before its children, with two more spaces per level: "listing0" is
  // followed by "  a0".
  lines.push_back(indent + fromQString(item->text(0)));
  for (int i = 0; i < item->childCount(); ++i) appendTreeLines(item->child(i), indent + "  ", lines);
}

// Top-level nodes in view order, each followed by its subtree, in the same form as the
// record-based version further down so the two can be compared.
std::vector<std::string> treeLines(QTreeWidget* tree) {
  std::vector<std::string> lines;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) appendTreeLines(tree->topLevelItem(i), "", lines);
  return lines;
}

// A worker's reads return its own earlier writes even when none has reached the widgets yet, and
// the window's thread then shows all of them in order.
TEST(QtWindow, AWorkerReadsBackItsOwnWritesInOrder) {
  app();
  QtWindow window;
  window.show();
  constexpr Control kPicker = Control::组合框_正则过滤;
  constexpr Control kTree = Control::树型框_JSON_search;
  constexpr int kListings = 30;
  auto* tree = qobject_cast<QTreeWidget*>(window.widget(kTree));

  // First the event loop does not run at all: nothing the worker writes reaches the widgets
  // while it works, so what it reads back comes from its own writes.
  std::vector<std::string> misread;
  // Failures are gathered rather than asserted inside the worker, and checked on the test thread
  // after the join.
  auto expect = [&misread](bool ok, const char* what) {
    if (!ok) misread.push_back(what);
  };
  std::vector<TreeNode> listings;
  std::thread([&] {
    for (int i = 1; i <= 50; ++i) {
      window.setWidth(Control::标签_进度, i * 10);
      // The second label goes at the first's left plus its width, and the check expects that place
      // to equal the width, so the first label's left is 0: at i = 3 the width is 30 and the place
      // is 30.
      window.setLeft(Control::标签_进度2,
                     window.left(Control::标签_进度) + window.width(Control::标签_进度));
      expect(window.width(Control::标签_进度) == i * 10, "the width just set");
      expect(window.left(Control::标签_进度2) == i * 10, "the place just set");
    }
    // A negative width reads back as 0, not -5.
    window.setWidth(Control::标签_进度, -5);
    expect(window.width(Control::标签_进度) == 0, "a negative width leaves none");

    window.clearItems(kPicker);
    // Items item0, item1 and item2 get values 10, 11 and 12, so position 2 has value 12.
    for (int i = 0; i < 3; ++i) window.addItem(kPicker, "item" + intToText(i), 10 + i);
    expect(window.itemCount(kPicker) == 3 && window.selectedItem(kPicker) == -1 &&
               window.text(kPicker).empty(),
           "adding items selects none");
    window.selectItem(kPicker, 2);
    expect(window.selectedItem(kPicker) == 2 && window.text(kPicker) == "item2" &&
               window.itemValue(kPicker, 2) == 12 && window.itemText(kPicker, 1) == "item1",
           "the item just selected");
    // There are only three items, so 7 is out of range and leaves the selection at -1.
    window.selectItem(kPicker, 7);
    expect(window.selectedItem(kPicker) == -1, "a position out of range selects none");
    // This selection is the one the window's thread must show afterwards, with text "item1".
    window.selectItem(kPicker, 1);

    window.setTicked(Control::单选框_正则手机, true);
    // Only the radio button ticked last stays ticked.
    window.setTicked(Control::单选框_正则座机, true);
    expect(window.ticked(Control::单选框_正则座机) && !window.ticked(Control::单选框_正则手机),
           "ticking a radio button unticks its siblings");

    window.setStatusPanel(Control::状态条1, 3, "42");
    window.setEnabled(Control::按钮_暂停, true);
    window.setVisible(kTree, false);
    window.setCurrentTab(Control::高级选择夹1, 2);
    window.setCaption("worker");
    for (int i = 0; i < kListings; ++i) {
      // Each listing handle is kept so that the second phase can add a child to the same node.
      const TreeNode listing = window.appendTreeNode(kTree, kNoTreeNode, "listing" + intToText(i));
      window.appendTreeNode(kTree, listing, "a" + intToText(i));
      listings.push_back(listing);
    }
  }).join();
  // The message is built only when the check fails, so front() is never called on an empty list.
  EXPECT_TRUE(misread.empty()) << misread.front();

  // The window's thread, right after, at its first call: the whole tree, in order.
  EXPECT_EQ(window.text(kPicker), "item1");
  // 30 listings, each followed by its child, make 60 lines.
  std::vector<std::string> expected;
  for (int i = 0; i < kListings; ++i) {
    expected.push_back("listing" + intToText(i));
    expected.push_back("  a" + intToText(i));
  }
  EXPECT_EQ(treeLines(tree), expected);

  // Now with the event loop applying the writes while the worker goes on, and reads that wait
  // for the window's thread in between. Children now go to nodes already in the view.
  std::atomic<bool> done{false};
  // In phase two the test thread pumps the loop, so the writes land while the worker goes on.
  std::thread worker([&] {
    for (int i = 0; i < kListings; ++i) {
      window.setStatusPanel(Control::状态条1, 3, intToText(i));
      window.setWidth(Control::标签_进度, i);
      expect(window.width(Control::标签_进度) == i, "the width just set, while the loop runs");
      window.appendTreeNode(kTree, listings[static_cast<std::size_t>(i)], "b" + intToText(i));
      // On every fifth pass, at i = 0, 5, ..., 25, a status panel read that waits for the window's
      // thread must see the write made earlier in the same pass.
      if (i % 5 == 0) {
        expect(window.statusPanel(Control::状态条1, 3) == intToText(i),
               "a read that waits comes after the writes before it");
      }
    }
    done = true;
  });
  EXPECT_TRUE(pumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(misread.empty()) << misread.front();
  // Applies any appends still queued when the worker ended.
  window.processEvents();
  ASSERT_EQ(tree->topLevelItemCount(), kListings);
  for (int i = 0; i < kListings; ++i) {
    SCOPED_TRACE(i);
    // Each listing now has its first-phase child and the second-phase one, with b{i} second.
    ASSERT_EQ(tree->topLevelItem(i)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(i)->child(1)->text(0), QString("b%1").arg(i));
  }

  // Clearing comes in its place too: what a worker appends right after it stays.
  std::thread([&] {
    // Queued like the appends, so it applies before them and the two nodes added after it survive.
    window.clearTree(kTree);
    const TreeNode listing = window.appendTreeNode(kTree, kNoTreeNode, "after");
    window.appendTreeNode(kTree, listing, "child");
  }).join();
  window.processEvents();
  EXPECT_EQ(treeLines(tree), (std::vector<std::string>{"after", "  child"}));
}

// Each case writes on a worker that then ends, and the window's thread reads with no event loop
// run in between; the read must already see the write.
TEST(QtWindow, TheWindowsThreadSeesEveryWriteAWorkerHasMade) {
  app();
  QtWindow window;
  window.show();
  constexpr Control kPicker = Control::组合框_正则过滤;
  // Each write comes from a worker that has ended, without the event loop running in between;
  // the read on the window's thread is its first call after the write.
  struct Case {
    const char* what;
    std::function<void(Window&)> write;
    std::function<bool(Window&)> seen;
  };
  // The cases run in order and build on each other: the picker starts empty, so after x, y and z
  // it holds three items, and selecting 2 gives text "z".
  const Case cases[] = {
      {"width", [](Window& w) { w.setWidth(Control::标签_进度, 77); },
       [](Window& w) { return w.width(Control::标签_进度) == 77; }},
      {"place", [](Window& w) { w.setLeft(Control::标签_进度2, 66); },
       [](Window& w) { return w.left(Control::标签_进度2) == 66; }},
      {"tick", [](Window& w) { w.setTicked(Control::选择框_精简采集, true); },
       [](Window& w) { return w.ticked(Control::选择框_精简采集); }},
      {"item count", [](Window& w) { w.addItem(kPicker, "x", 5); },
       [](Window& w) { return w.itemCount(kPicker) == 1; }},
      {"item text", [](Window& w) { w.addItem(kPicker, "y", 6); },
       [](Window& w) { return w.itemText(kPicker, 1) == "y"; }},
      {"item value", [](Window& w) { w.addItem(kPicker, "z", 7); },
       [](Window& w) { return w.itemValue(kPicker, 2) == 7; }},
      {"selection", [](Window& w) { w.selectItem(kPicker, 1); },
       [](Window& w) { return w.selectedItem(kPicker) == 1; }},
      {"combo text", [](Window& w) { w.selectItem(kPicker, 2); },
       [](Window& w) { return w.text(kPicker) == "z"; }},
      {"status panel", [](Window& w) { w.setStatusPanel(Control::状态条1, 3, "42"); },
       [](Window& w) { return w.statusPanel(Control::状态条1, 3) == "42"; }},
      {"enabled", [](Window& w) { w.setEnabled(Control::按钮_暂停, true); },
       [](Window& w) { return w.enabled(Control::按钮_暂停); }},
      {"visible", [](Window& w) { w.setVisible(Control::树型框_JSON_search, false); },
       [](Window& w) { return !w.visible(Control::树型框_JSON_search); }},
      {"tab", [](Window& w) { w.setCurrentTab(Control::高级选择夹1, 2); },
       [](Window& w) { return w.currentTab(Control::高级选择夹1) == 2; }},
      {"caption", [](Window& w) { w.setCaption("worker"); },
       [](Window& w) { return w.caption() == "worker"; }},
      {"timer", [](Window& w) { w.setTimerPeriod(Control::时钟_状态条, 500); },
       [](Window& w) { return w.timerPeriod(Control::时钟_状态条) == 500; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Joined before the read, so the write has been made but need not have reached the widget.
    std::thread([&] { c.write(window); }).join();
    EXPECT_TRUE(c.seen(window));
  }
}

// Reads from workers that do not wait for the window's thread must still see what the user typed,
// picked and clicked, and a queued worker selection must win over a later pick by the user.
TEST(QtWindow, AWorkersReadsSeeTheUsersChanges) {
  app();
  QtWindow window;
  window.show();
  window.setCurrentTab(Control::高级选择夹1, 1);  // the settings page, where these controls are
  constexpr Control kPicker = Control::组合框_正则过滤;
  constexpr Control kPattern = Control::编辑框_过滤条件;
  std::thread([&] {
    // Done on a worker, so the items are only queued; processEvents below applies them before the
    // user acts.
    window.clearItems(kPicker);
    window.addItem(kPicker, "none", 0);
    window.addItem(kPicker, "name", 1);
    window.addItem(kPicker, "zone", 2);
    window.selectItem(kPicker, 0);
  }).join();
  window.processEvents();
  auto* pattern = qobject_cast<QLineEdit*>(window.widget(kPattern));
  auto* picker = qobject_cast<QComboBox*>(window.widget(kPicker));
  ASSERT_EQ(picker->count(), 3);

  // Six characters are typed and then one is erased, so the read goes from "[0-9]+" to "[0-9]".
  QTest::keyClicks(pattern, "[0-9]+");
  EXPECT_EQ(readOnWorker([&] { return window.text(kPattern); }), "[0-9]+");
  QTest::keyClick(pattern, Qt::Key_Backspace);
  EXPECT_EQ(readOnWorker([&] { return window.text(kPattern); }), "[0-9]");

  // Down moves the selection from position 0 to 1, the item "name".
  QTest::keyClick(picker, Qt::Key_Down);
  EXPECT_EQ(readOnWorker([&] { return window.selectedItem(kPicker); }), 1);
  EXPECT_EQ(readOnWorker([&] { return window.text(kPicker); }), "name");

  qobject_cast<QCheckBox*>(window.widget(Control::选择框_精简采集))->click();
  EXPECT_TRUE(readOnWorker([&] { return window.ticked(Control::选择框_精简采集); }));
  // Clicking the second radio button after the first must untick the first, as seen from a worker
  // too.
  qobject_cast<QRadioButton*>(window.widget(Control::单选框_正则手机))->click();
  qobject_cast<QRadioButton*>(window.widget(Control::单选框_正则座机))->click();
  EXPECT_TRUE(readOnWorker([&] { return window.ticked(Control::单选框_正则座机); }));
  EXPECT_FALSE(readOnWorker([&] { return window.ticked(Control::单选框_正则手机); }))
      << "unticked by its sibling";

  // The user picks an item while a worker's selection still waits in the queue: the worker's
  // write, applied last, wins, and its reads agree with the widget throughout.
  std::thread([&] { window.selectItem(kPicker, 2); }).join();
  picker->setCurrentIndex(0);
  // The worker sees its own pending write, not the widget's 0.
  EXPECT_EQ(readOnWorker([&] { return window.selectedItem(kPicker); }), 2);
  window.processEvents();
  // Applying the queue overwrites the user's pick, so the widget and the worker's reads agree on
  // 2.
  EXPECT_EQ(picker->currentIndex(), 2);
  EXPECT_EQ(readOnWorker([&] { return window.selectedItem(kPicker); }), 2);
}

// A worker can queue at most kMaxQueuedCalls calls ahead of the window; the next one waits for
// room, and none is lost.
TEST(QtWindow, AWorkerFarAheadOfTheWindowWaitsForRoom) {
  app();
  QtWindow window;
  constexpr int kLimit = static_cast<int>(QtWindow::kMaxQueuedCalls);
  // 100 writes past the limit, so the worker must block while the loop does not run.
  constexpr int kWrites = kLimit + 100;
  std::atomic<int> written{0};
  std::thread worker([&] {
    for (int i = 0; i < kWrites; ++i) {
      window.setStatusPanel(Control::状态条1, 3, intToText(i));
      ++written;
    }
  });
  // The event loop does not run, so nothing leaves the queue.
  while (written < kLimit) std::this_thread::yield();
  // Gives the worker time to write past the limit if it could, so that the next check would see
  // it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(written, kLimit) << "the worker waits once the queue is full";
  // With the loop running, room opens and the other 100 writes go through; the long limit allows
  // for the whole queue being applied.
  EXPECT_TRUE(pumpUntil([&] { return written == kWrites; }, std::chrono::seconds(60)));
  worker.join();
  // The panel shows the last write, number kWrites - 1.
  EXPECT_EQ(window.statusPanel(Control::状态条1, 3), intToText(kWrites - 1))
      << "every write arrived, the last one last";
}

// A program over the Qt window, with no network, files or programs behind it.
struct QtProgram {
  fakes::NoHttp http;
  fakes::NoFiles files;
  fakes::NoLauncher launcher;
  QtWindow window;
  // ProgramConfig{} uses the default settings.
  Program program{window, {http, files, launcher}, ProgramConfig{}};
};

// The caption starts as the window sets it, and the start-up worker replaces it with the versioned
// one.
TEST(QtWindow, StartupSetsTheCaptionFromItsWorker) {
  app();
  QtProgram p;
  QtWindow& window = p.window;
  Program& program = p.program;
  window.show();
  EXPECT_EQ(window.caption(), "Vellox");
  EXPECT_TRUE(pumpUntil([&] { return window.caption() == "Vellox_1.32"; }));
  // Also requires the start-up worker to have ended, not just to have written the caption.
  EXPECT_TRUE(pumpUntil([&] { return program.activeWorkers() == 0; }));
}

TEST(QtWindow, StartupFillsTheSettingsAndPickers) {
  app();
  QtProgram p;
  QtWindow& window = p.window;
  Program& program = p.program;
  window.show();
  // Both conditions are required, so that every start-up write has been made before the checks
  // below.
  ASSERT_TRUE(pumpUntil([&] { return program.activeWorkers() == 0 && window.caption() == "Vellox_1.32"; }));

  auto* provinces = qobject_cast<QComboBox*>(window.widget(Control::组合框_地区));
  auto* cities = qobject_cast<QComboBox*>(window.widget(Control::组合框_地区1));
  EXPECT_EQ(provinces->currentText(), QString::fromUtf8("所有地区"));
  EXPECT_EQ(cities->currentText(), QString::fromUtf8("所有地区"));
  // 35 entries in the first picker after start-up.
  EXPECT_EQ(provinces->count(), 35);

  // The user picks 台湾省 from the list.
  const int taiwan = provinces->findText(QString::fromUtf8("台湾省"));
  provinces->setCurrentIndex(taiwan);
  // setCurrentIndex does not emit activated, which Qt emits only for a user's pick, so the test
  // emits it to act as the user.
  emit provinces->activated(taiwan);
  // The second picker is refilled for the picked entry: 23 items, its current text showing that
  // entry's name, and the last item at index 22.
  EXPECT_EQ(cities->count(), 23);
  EXPECT_EQ(cities->currentText(), QString::fromUtf8("台湾省"));
  EXPECT_EQ(cities->itemText(22), QString::fromUtf8("高雄市"));

  // Start-up derives this box from the default field list: six paths, each ended by CR LF,
  // matching the count 6 in the label below.
  EXPECT_EQ(window.text(Control::编辑框_JSON_子路径1),
            "searchResultfoTitle*\r\nsearchResultfoZone\r\nsearchResultfoAddress\r\n"
            "searchResultfoUserName\r\nsearchResultfoText\r\nsearchResultfoTp\r\n");
  EXPECT_EQ(window.text(Control::标签_json_name_search), "json_name_search{6}");
  EXPECT_EQ(window.itemCount(Control::组合框_正则过滤), 7);
  EXPECT_EQ(window.text(Control::组合框_正则过滤), utf8ToGbk("不过滤"));

  // Typing into the About box is undone at once.
  auto* about = qobject_cast<QPlainTextEdit*>(window.widget(Control::编辑框_About));
  const Text aboutText = window.text(Control::编辑框_About);
  // Appends at the end as a user would; the text is back to its old value by the time
  // insertPlainText returns.
  about->moveCursor(QTextCursor::End);
  about->insertPlainText("x");
  EXPECT_EQ(window.text(Control::编辑框_About), aboutText);

  // Editing the field list re-derives the working paths.
  auto* fields = qobject_cast<QPlainTextEdit*>(window.widget(Control::编辑框_JSON_子路径));
  // A user's edit of the field list to "a#--b" must put "a" in one derived box and "b" in the
  // other, each ended by CR LF.
  fields->setPlainText("a#--b");
  EXPECT_EQ(window.text(Control::编辑框_JSON_子路径1), "a\r\n");
  EXPECT_EQ(window.text(Control::编辑框_JSON_titleNAME), "b\r\n");
}

// The window must answer a user's click even while the start-up worker is blocked waiting on the
// window's thread.
TEST(QtWindow, AnswersClicksWhileTheStartupWorkerRuns) {
  app();
  QtProgram p;
  // When the start-up worker puts the default field list into its box, the worker is waiting on
  // this thread in the middle of its work: the user clicks right then.
  auto* fieldList = qobject_cast<QPlainTextEdit*>(p.window.widget(Control::编辑框_JSON_子路径));
  auto* quiet = qobject_cast<QCheckBox*>(p.window.widget(Control::选择框_静默采集));
  bool clicked = false;
  bool workerRunning = false;
  // Connected before show(), so it sees the start-up worker's write. The flag makes it act on the
  // first change only, since later writes change the document again.
  QObject::connect(fieldList->document(), &QTextDocument::contentsChanged, [&] {
    if (clicked) return;
    clicked = true;
    // True only if the worker had not ended and the caption was not yet replaced, that is, if the
    // click came in the middle of start-up.
    workerRunning = p.program.activeWorkers() > 0 && p.window.caption() == "Vellox";
    quiet->click();
  });
  p.window.show();
  // The click must be both made and answered, and start-up must still finish with its caption,
  // label and pickers.
  ASSERT_TRUE(pumpUntil([&] { return p.program.activeWorkers() == 0 && clicked; }));
  EXPECT_TRUE(workerRunning);
  EXPECT_TRUE(p.window.ticked(Control::选择框_静默采集)) << "the click was answered";
  EXPECT_EQ(p.window.caption(), "Vellox_1.32");
  EXPECT_EQ(p.window.text(Control::标签_json_name_search), "json_name_search{6}");
  EXPECT_EQ(p.window.itemCount(Control::组合框_地区), 35);
}

// The tree a MemoryWindow recorded, in the form of treeLines.
std::vector<std::string> treeLines(const std::vector<MemoryWindow::TreeNodeRecord>& records) {
  std::vector<std::string> lines;
  std::function<void(TreeNode, const std::string&)> walk = [&](TreeNode parent,
                                                               const std::string& indent) {
    // Siblings keep record order; each level scans all records, so n records take about n² steps.
    for (const auto& record : records) {
      if (record.parent != parent) continue;
      lines.push_back(indent + record.text);
      // Recursing on the record's own node puts its children directly under it.
      walk(record.node, indent + "  ");
    }
  };
  walk(kNoTreeNode, "");
  return lines;
}

// A real run against a local service of 120 listings must produce in the Qt tree the same nodes,
// order and parents that the memory window records.
TEST(QtWindow, AWholeRunShowsWhatTheProgramProduces) {
  app();
  directory::ServiceOptions options;
  // Port 0 lets the system pick a free port, which port() reads back below.
  options.port = 0;
  options.generator.total = 120;
  directory::DirectoryService service(options);
  ASSERT_TRUE(service.start());
  ProgramConfig config;
  config.searchHost = "127.0.0.1:" + std::to_string(service.port());
  CurlHttpClient http;
  fakes::NoFiles files;
  fakes::NoLauncher launcher;
  const Text name = utf8ToGbk("五金");

  // The same run over the window held in memory, which records every node appended.
  std::vector<std::string> recorded;
  {
    MemoryWindow memory;
    Program program(memory, {http, files, launcher}, config);
    memory.userOpens();
    // Start-up must finish before the user types, as in the Qt run below.
    program.waitForWorkers();
    memory.userTypes(Control::编辑框_名称, name);
    memory.userClicks(Control::按钮_采集);
    program.waitForWorkers();
    recorded = treeLines(memory.treeNodes(Control::树型框_JSON_search));
  }

  QtWindow window;
  Program program(window, {http, files, launcher}, config);
  window.show();
  ASSERT_TRUE(pumpUntil(
      [&] { return program.activeWorkers() == 0 && window.caption() == "Vellox_1.32"; },
      std::chrono::seconds(60)));
  // One key event per character, carrying it as its text (keyClicks takes Latin-1 keys only).
  for (const QChar c : toQString(name)) {
    QTest::sendKeyEvent(QTest::Click, window.widget(Control::编辑框_名称), Qt::Key_unknown,
                        QString(c), Qt::NoModifier);
  }
  // The typed characters must read back as the same GBK bytes.
  ASSERT_EQ(window.text(Control::编辑框_名称), name);
  QTest::mouseClick(window.widget(Control::按钮_采集), Qt::LeftButton);
  // The button is already disabled when mouseClick returns.
  ASSERT_FALSE(window.enabled(Control::按钮_采集)) << "the click started a run";
  ASSERT_TRUE(pumpUntil([&] { return program.activeWorkers() == 0; }, std::chrono::seconds(120)));

  EXPECT_TRUE(window.enabled(Control::按钮_采集));
  EXPECT_FALSE(window.enabled(Control::按钮_暂停));
  EXPECT_TRUE(window.enabled(Control::按钮_导出CSV));
  EXPECT_EQ(window.statusPanel(Control::状态条1, 3), "120");
  EXPECT_EQ(window.statusPanel(Control::状态条1, 5), "3");
  EXPECT_EQ(window.statusPanel(Control::状态条1, 8), "100%");
  // A full progress line spans the client width with the second line at its right end: left 0 plus
  // width kClientWidth.
  EXPECT_EQ(window.widget(Control::标签_进度)->width(), kClientWidth) << "the progress line is full";
  EXPECT_EQ(window.widget(Control::标签_进度2)->x(), kClientWidth);

  auto* tree = qobject_cast<QTreeWidget*>(window.widget(Control::树型框_JSON_search));
  ASSERT_EQ(tree->topLevelItemCount(), 120);
  // Each listing has six children; the numbering starts at {1} and the last listing is {120}.
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 6);
  EXPECT_TRUE(tree->topLevelItem(0)->text(0).startsWith("{1} "));
  EXPECT_TRUE(tree->topLevelItem(0)->child(0)->text(0).startsWith(QString::fromUtf8("名称:")));
  EXPECT_TRUE(tree->topLevelItem(119)->text(0).startsWith("{120} "));
  EXPECT_EQ(treeLines(tree), recorded) << "the same nodes in the same order under the same parents";
}

TEST(QtWindow, AnswersClicksWhileAPageDrips) {
  // The service sends the second page one byte every 100 ms: the run waits on it for seconds,
  // and the window must go on answering the user meanwhile.
  app();
  // A service of 80 listings that drips the reply for offset 40, with no retry waits in the
  // program and a 3-second timeout in the client.
  directory::ServiceOptions options;
  options.port = 0;
  options.generator.total = 80;
  options.faults.kinds = {directory::FaultKind::kDrip};
  options.faults.offsets = {40};
  options.faults.tries = 0;
  directory::DirectoryService service(options);
  ASSERT_TRUE(service.start());
  ProgramConfig config;
  config.searchHost = "127.0.0.1:" + std::to_string(service.port());
  config.retry.waits = {};
  CurlHttpClient http({.timeout = std::chrono::seconds(3)});
  fakes::NoFiles files;
  fakes::NoLauncher launcher;
  QtWindow window;
  Program program(window, {http, files, launcher}, config);
  window.show();
  ASSERT_TRUE(pumpUntil(
      [&] { return program.activeWorkers() == 0 && window.caption() == "Vellox_1.32"; },
      std::chrono::seconds(60)));
  window.setText(Control::编辑框_名称, utf8ToGbk("五金"));
  QTest::mouseClick(window.widget(Control::按钮_采集), Qt::LeftButton);
  // Waits until offset 40 has been requested, so the click below comes while that page drips.
  ASSERT_TRUE(pumpUntil([&] { return service.requestCount(40) > 0; }));

  auto* silent = qobject_cast<QCheckBox*>(window.widget(Control::选择框_静默采集));
  QTest::mouseClick(silent, Qt::LeftButton, {}, QPoint(6, silent->height() / 2));
  // Checked right after the click, while the run's worker is still waiting on the page.
  EXPECT_TRUE(silent->isChecked());
  EXPECT_FALSE(window.widget(Control::树型框_JSON_search)->isVisible())
      << "the click was answered: the tree hides during the run";
  EXPECT_EQ(program.activeWorkers(), 1) << "while the page was still dripping";
  ASSERT_TRUE(pumpUntil([&] { return program.activeWorkers() == 0; }, std::chrono::seconds(60)));
  EXPECT_TRUE(window.visible(Control::树型框_JSON_search)) << "every run ends with the tree shown";
  // The dripping page ends as the only failed offset, 40.
  EXPECT_EQ(program.state().g_failedOffsets, (std::vector<int32_t>{40}));
}

// Closing the window while a worker keeps writing to it must end the process at once with code 0.
TEST(QtWindowDeathTest, ClosingDuringAWorkersActivityEndsTheProcessAtOnce) {
  // The threadsafe style runs the death test in a freshly started process rather than a fork, so
  // this process's threads and application are not carried into it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        app();
        QtProgram p;
        QtWindow& window = p.window;
        Program& program = p.program;
        window.show();
        std::atomic<bool> busy{false};
        program.startWorker([&] {
          // The loop never ends on its own, so only closing the window can end the process.
          for (int i = 0;; ++i) {  // a worker that keeps writing to the window
            window.setStatusPanel(Control::状态条1, 3, intToText(i));
            busy = true;
          }
        });
        pumpUntil([&] { return busy.load(); });
        window.close();
        std::_Exit(3);  // not reached when closing ends the process
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vellox
