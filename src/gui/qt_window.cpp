#include "gui/qt_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "gui/qt_text.h"
#include "gui/widgets.h"

namespace vellox {
namespace {

QString nameOf(Control control) {
  const std::string_view name = controlName(control);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QString utf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A status bar docks along the bottom edge of the client area, whatever its form position says.
// At the form position (y 557) it would lie over 默认配置 and 导出配置 on the settings page,
// which end at y 559 + 24; docked it sits just below the tab control (y 150 + 440).
QRect dockedStatusBar() {
  const ControlLayout& bar = layoutOf(Control::状态条1);
  return QRect(0, kClientHeight - bar.height, kClientWidth, bar.height);
}

// "desc|pattern|desc|pattern" -> Qt's "desc (pattern)" entries.
QStringList nameFilters(const Text& filter) {
  const QStringList parts = toQString(filter).split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  }
  return filters;
}

// While workers keep writing, the window's thread applies their calls in batches this far apart
// instead of being woken for each call: a wake-up costs more than most calls.
constexpr std::chrono::milliseconds kBatchInterval{10};

// Longest stretch spent on queued calls before input and painting get their turn.
constexpr std::chrono::milliseconds kBatchBudget{15};

// The controls whose text a worker reads from the copy: one-line edit boxes hold it; a combo
// box's text is its selected item, which the copy has anyway.
bool hasMirroredText(Control control) {
  const ControlKind kind = layoutOf(control).kind;
  return kind == ControlKind::kLineEdit || kind == ControlKind::kComboBox;
}

bool isTickable(Control control) {
  const ControlKind kind = layoutOf(control).kind;
  return kind == ControlKind::kCheckBox || kind == ControlKind::kRadioButton;
}

// Ticking a radio button unticks the radio buttons that share its parent.
std::vector<Control> radioSiblings(Control control) {
  const ControlLayout& own = layoutOf(control);
  std::vector<Control> siblings;
  if (own.kind != ControlKind::kRadioButton) return siblings;
  for (const ControlLayout& entry : windowLayout()) {
    if (entry.kind == ControlKind::kRadioButton && entry.control != control &&
        entry.parent == own.parent && entry.tabPage == own.tabPage) {
      siblings.push_back(entry.control);
    }
  }
  return siblings;
}

}  // namespace

// The nodes of one tree view. Node numbers are dense, so they index a vector.
struct QtWindow::TreeNodes {
  Control control;
  QTreeWidget* view = nullptr;
  // Number of nodes[0]; numbers below it belong to nodes removed by clearTree.
  TreeNode first = kNoTreeNode + 1;
  std::vector<QTreeWidgetItem*> nodes;  // nullptr: a number used by another tree
  // Top-level nodes built, with their children, outside the view. Inserting them in one go
  // costs the view one update instead of one per node.
  QList<QTreeWidgetItem*> built;
};

QtWindow::QtWindow() {
  setWindowTitle(utf8(kFormCaption));
  // The layout's sizes were made for a 12-pixel interface font; larger fonts clip the captions.
  QFont interfaceFont = font();
  interfaceFont.setPixelSize(12);
  setFont(interfaceFont);
  build();
  setFixedSize(kClientWidth, kClientHeight);
  move(kWindowX, kWindowY);
  clientWidth_ = QWidget::width();
  for (const ControlLayout& entry : windowLayout()) refreshMirror(entry.control);
  batchTimer_ = new QTimer(this);
  batchTimer_->setSingleShot(true);
  connect(batchTimer_, &QTimer::timeout, this, [this] { runBatch(false); });
}

QtWindow::~QtWindow() {
  for (const auto& tree : trees_) qDeleteAll(tree->built);
}

void QtWindow::build() {
  for (const ControlLayout& entry : windowLayout()) {
    QWidget* parent = this;
    if (entry.parent) {
      parent = widgets_[static_cast<std::size_t>(*entry.parent)];
      if (entry.tabPage >= 0) parent = static_cast<TabControl*>(parent)->page(entry.tabPage);
    }
    QWidget* w = create(entry, parent);
    if (w == nullptr) continue;
    w->setObjectName(nameOf(entry.control));
    w->setGeometry(entry.x, entry.y, entry.width, entry.height);
    if (entry.kind == ControlKind::kStatusBar) w->setGeometry(dockedStatusBar());
    if (entry.control == Control::标签5) {
      // The form's 39 pixels hold three lines of its 13-pixel system font; the lines of this
      // (smaller) font, with Chinese glyphs from a fallback font, are still a little taller, so
      // the label reaches down to the bottom of its parent.
      w->resize(entry.width, std::max(entry.height, parent->height() - entry.y));
    }
    // A hidden widget gets its resize event only when shown; place the inner parts now.
    if (auto* tabs = dynamic_cast<TabControl*>(w)) tabs->relayout();
    if (auto* bar = dynamic_cast<StatusPanels*>(w)) bar->relayout();
    w->setEnabled(entry.enabled);
    widgets_[static_cast<std::size_t>(entry.control)] = w;
    connectEvents(entry, w);
  }
  // The progress line is drawn over everything else.
  widget(Control::标签_进度)->raise();
  widget(Control::标签_进度2)->raise();
}

QWidget* QtWindow::create(const ControlLayout& entry, QWidget* parent) {
  const QString text = utf8(entry.text);
  switch (entry.kind) {
    case ControlKind::kLabel: {
      // Labels keep line breaks in CR LF form, like the edit boxes.
      auto* label = new QLabel(QString(text).replace("\r\n", "\n"), parent);
      label->setTextFormat(Qt::PlainText);  // "<Brightmoor>" is text, not markup
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      if (entry.control == Control::标签_标题) {
        label->setStyleSheet(
            "background-color: #1f3a5f; color: white; font-size: 17px; font-weight: bold;");
      }
      if (entry.control == Control::标签5) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QFont help = label->font();
        help.setPixelSize(10);
        label->setFont(help);
      }
      if (entry.control == Control::标签_进度 || entry.control == Control::标签_进度2) {
        label->setStyleSheet("background-color: rgb(255, 0, 0);");
      }
      return label;
    }
    case ControlKind::kLineEdit: {
      auto* edit = new QLineEdit(text, parent);
      if (entry.integerOnly) {
        edit->setAlignment(Qt::AlignCenter);
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression("-?[0-9]*"), edit));
      }
      return edit;
    }
    case ControlKind::kMultiLineEdit: {
      auto* edit = new QPlainTextEdit(parent);
      edit->setPlainText(text);
      edit->setReadOnly(entry.readOnly);
      edit->setLineWrapMode(QPlainTextEdit::NoWrap);
      return edit;
    }
    case ControlKind::kComboBox: return new QComboBox(parent);
    case ControlKind::kButton: return new QPushButton(text, parent);
    case ControlKind::kGroupBox: return new QGroupBox(text, parent);
    case ControlKind::kCheckBox: {
      auto* box = new QCheckBox(text, parent);
      box->setChecked(entry.ticked);
      return box;
    }
    case ControlKind::kRadioButton: {
      auto* radio = new QRadioButton(text, parent);
      radio->setChecked(entry.ticked);
      return radio;
    }
    case ControlKind::kTabControl: {
      QStringList captions;
      for (const std::string_view caption : kTabCaptions) captions << utf8(caption);
      return new TabControl(captions, parent);
    }
    case ControlKind::kTreeView: {
      auto* tree = new QTreeWidget(parent);
      tree->setHeaderHidden(true);
      tree->setUniformRowHeights(true);
      auto nodes = std::make_unique<TreeNodes>();
      nodes->control = entry.control;
      nodes->view = tree;
      trees_.push_back(std::move(nodes));
      return tree;
    }
    case ControlKind::kPictureBox: {
      auto* picture = new QLabel(parent);
      if (entry.control != Control::图片框1) {
        picture->setPixmap(drawPicture(entry.width, entry.height, "Vellox"));
      }
      return picture;
    }
    case ControlKind::kStatusBar: {
      std::vector<int> widths;
      for (const StatusPanelLayout& panel : kStatusPanels) widths.push_back(panel.width);
      auto* bar = new StatusPanels(widths, parent);
      for (int i = 0; i < bar->panelCount(); ++i) {
        bar->panel(i)->setText(utf8(kStatusPanels[static_cast<std::size_t>(i)].formText));
      }
      return bar;
    }
    case ControlKind::kTimer:
      timer_ = new QTimer(this);
      timer_->setObjectName(nameOf(entry.control));
      return nullptr;
    case ControlKind::kFileDialog: return nullptr;  // made for each use
  }
  return nullptr;
}

void QtWindow::connectEvents(const ControlLayout& entry, QWidget* w) {
  const Control c = entry.control;
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    connect(button, &QAbstractButton::clicked, this, [this, c] {
      if (events_) events_->onClicked(c);
    });
    // Clicks, and the unticking of a radio button's siblings, reach the copy workers read.
    connect(button, &QAbstractButton::toggled, this, [this, c] { refreshMirror(c); });
  } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
    connect(line, &QLineEdit::textEdited, this, [this, c] {
      if (events_) events_->onTextChanged(c);
    });
    connect(line, &QLineEdit::textChanged, this, [this, c] { refreshMirror(c); });
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
    connect(edit, &QPlainTextEdit::textChanged, this, [this, c] {
      if (events_) events_->onTextChanged(c);
    });
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    connect(combo, &QComboBox::activated, this, [this, c] {
      if (events_) events_->onItemSelected(c);
    });
    connect(combo, &QComboBox::currentIndexChanged, this, [this, c] { refreshMirror(c); });
  }
}

// --- the queue of calls for the window's thread ---

std::unique_lock<std::mutex> QtWindow::lockQueue(Caller caller) {
  std::unique_lock lock(mutex_);
  // Only a worker's write may wait for room: the window's thread empties the queue, and a
  // waiting call is already bounded by the worker waiting for it.
  if (caller == Caller::kWorkerWrite) {
    queueHasRoom_.wait(lock, [this] { return queue_.size() < kMaxQueuedCalls; });
  }
  return lock;
}

uint64_t QtWindow::enqueue(std::unique_lock<std::mutex>& lock, std::function<void()> run,
                           Caller caller) {
  const uint64_t place = ++lastPlace_;
  queue_.push_back({place, std::move(run)});
  // One wake-up at a time. While the batch timer runs, writes wait for it; a call that waits
  // for its result wakes the thread at once.
  bool wake = false;
  if (caller != Caller::kWindowThread && !wakePosted_ &&
      (caller == Caller::kWorkerWaits || !batchTimerArmed_)) {
    wakePosted_ = true;
    wake = true;
  }
  lock.unlock();
  if (wake) QMetaObject::invokeMethod(this, "runPendingCalls", Qt::QueuedConnection);
  return place;
}

bool QtWindow::runOneQueued(uint64_t last) {
  std::function<void()> run;
  {
    const std::lock_guard lock(mutex_);
    if (queue_.empty() || queue_.front().place > last) return false;
    run = std::move(queue_.front().run);
    queue_.pop_front();
    if (queue_.size() == kMaxQueuedCalls - 1) queueHasRoom_.notify_all();
  }
  // One call at a time, without the lock: a call may make Qt emit a signal whose handler calls
  // this window again, and that call must find the queue in order.
  run();
  return true;
}

void QtWindow::catchUp(std::optional<uint64_t> last) {
  if (!last) last = locked([this] { return lastPlace_; });
  while (runOneQueued(*last)) {
  }
  insertBuiltTreeNodes();
}

void QtWindow::runPendingCalls() { runBatch(true); }

void QtWindow::runBatch(bool woken) {
  uint64_t last = 0;
  {
    const std::lock_guard lock(mutex_);
    if (woken) wakePosted_ = false;
    last = lastPlace_;
  }
  const auto deadline = std::chrono::steady_clock::now() + kBatchBudget;
  bool ran = false;
  bool outOfTime = false;
  while (runOneQueued(last)) {
    ran = true;
    if (std::chrono::steady_clock::now() > deadline) {
      outOfTime = true;
      break;
    }
  }
  insertBuiltTreeNodes();

  // Behind: go on as soon as input has had its turn. Busy: take what arrives in batches. Idle:
  // the next call wakes the thread.
  std::optional<std::chrono::milliseconds> next;
  {
    const std::lock_guard lock(mutex_);
    if (outOfTime) {
      next = std::chrono::milliseconds(0);
    } else if (ran || !queue_.empty()) {
      next = kBatchInterval;
    }
    batchTimerArmed_ = next.has_value();
  }
  if (next) {
    batchTimer_->start(*next);
  } else {
    batchTimer_->stop();
  }
}

void QtWindow::callFromWorker(const std::function<void()>& call) {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  auto lock = lockQueue(Caller::kWorkerWaits);
  enqueue(
      lock,
      [&] {
        call();
        // Notify while holding the lock: the waiting worker cannot return (and take `finished`
        // with it) before this thread has let go of both.
        const std::lock_guard guard(mutex);
        done = true;
        finished.notify_one();
      },
      Caller::kWorkerWaits);
  std::unique_lock wait(mutex);
  finished.wait(wait, [&] { return done; });
}

void QtWindow::write(std::function<void()> apply) {
  if (onWindowThread()) {
    auto lock = lockQueue(Caller::kWindowThread);
    catchUp(enqueue(lock, std::move(apply), Caller::kWindowThread));
    return;
  }
  auto lock = lockQueue(Caller::kWorkerWrite);
  enqueue(lock, std::move(apply), Caller::kWorkerWrite);
}

void QtWindow::writeMirrored(std::vector<Control> affected, MirroredProperty property,
                             std::function<void()> apply, const std::function<bool()>& record) {
  if (onWindowThread()) {
    auto lock = lockQueue(Caller::kWindowThread);
    const uint64_t place = enqueue(
        lock,
        [this, affected = std::move(affected), apply = std::move(apply)] {
          apply();
          for (const Control c : affected) refreshMirror(c);
        },
        Caller::kWindowThread);
    catchUp(place);
    return;
  }
  auto lock = lockQueue(Caller::kWorkerWrite);
  if (!record()) return;
  for (const Control c : affected) ++mirror(c).pending[property];
  enqueue(
      lock,
      [this, affected = std::move(affected), property, apply = std::move(apply)] {
        apply();
        settleMirror(affected, property);
      },
      Caller::kWorkerWrite);
}

// --- the copy that workers read ---

QtWindow::MirroredControl QtWindow::readWidget(Control control) const {
  MirroredControl state;
  QWidget* w = widget(control);
  if (w == nullptr) return state;
  state.left = w->x();
  state.width = w->width();
  if (auto* line = qobject_cast<QLineEdit*>(w)) state.text = fromQString(line->text());
  if (auto* button = qobject_cast<QAbstractButton*>(w)) state.ticked = button->isChecked();
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    for (int i = 0; i < combo->count(); ++i) {
      state.items.emplace_back(fromQString(combo->itemText(i)), combo->itemData(i).toInt());
    }
    state.selected = combo->currentIndex();
  }
  return state;
}

void QtWindow::refreshMirror(Control control) {
  MirroredControl now = readWidget(control);
  const std::lock_guard lock(mutex_);
  MirroredControl& m = mirror(control);
  m.text = std::move(now.text);  // only setText writes it, and that waits until applied
  if (m.pending[kTicked] == 0) m.ticked = now.ticked;
  if (m.pending[kLeft] == 0) m.left = now.left;
  if (m.pending[kWidth] == 0) m.width = now.width;
  if (m.pending[kItems] == 0) {
    m.items = std::move(now.items);
    m.selected = now.selected;
  }
}

void QtWindow::settleMirror(const std::vector<Control>& affected, MirroredProperty property) {
  {
    const std::lock_guard lock(mutex_);
    for (const Control c : affected) --mirror(c).pending[property];
  }
  // The widget may differ from what the worker recorded: the user may have changed it while the
  // write was queued, and the write overrode that.
  for (const Control c : affected) refreshMirror(c);
}

// --- tree views ---

QtWindow::TreeNodes* QtWindow::treeOf(Control control) {
  for (const auto& tree : trees_) {
    if (tree->control == control) return tree.get();
  }
  return nullptr;
}

void QtWindow::addTreeNode(TreeNodes& tree, TreeNode parent, TreeNode node, const QString& text) {
  QTreeWidgetItem* parentItem = nullptr;
  if (parent >= tree.first && parent - tree.first < static_cast<TreeNode>(tree.nodes.size())) {
    parentItem = tree.nodes[static_cast<std::size_t>(parent - tree.first)];
  }
  auto* item = new QTreeWidgetItem(QStringList{text});
  if (parentItem != nullptr) {
    parentItem->addChild(item);
  } else {
    tree.built.append(item);
  }
  if (node < tree.first) return;  // cannot happen: numbers are handed out in queue order
  const auto index = static_cast<std::size_t>(node - tree.first);
  if (index >= tree.nodes.size()) tree.nodes.resize(index + 1, nullptr);
  tree.nodes[index] = item;
}

void QtWindow::insertBuiltTreeNodes() {
  for (const auto& tree : trees_) {
    if (tree->built.isEmpty()) continue;
    tree->view->addTopLevelItems(tree->built);
    tree->built.clear();
  }
}

// --- Window ---

QWidget* QtWindow::widget(Control control) const {
  return widgets_[static_cast<std::size_t>(control)];
}

void QtWindow::setEvents(WindowEvents* events) {
  onWindowThread([&] {
    events_ = events;
    if (timer_ != nullptr) {
      timer_->disconnect(this);
      connect(timer_, &QTimer::timeout, this, [this] {
        if (events_) events_->onTimerTick(Control::时钟_状态条);
      });
    }
  });
}

void QtWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (created_) return;
  created_ = true;
  // The window exists and is shown; the program's start-up runs from the event loop.
  QTimer::singleShot(0, this, [this] {
    if (events_) events_->onCreated();
  });
}

void QtWindow::closeEvent(QCloseEvent* event) {
  if (events_) events_->onCloseRequested();
  event->accept();
}

void QtWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  clientWidth_ = event->size().width();
}

Text QtWindow::caption() {
  return onWindowThread([&] { return fromQString(windowTitle()); });
}

void QtWindow::setCaption(const Text& caption) {
  write([this, title = toQString(caption)] { setWindowTitle(title); });
}

Text QtWindow::text(Control control) {
  if (!onWindowThread() && hasMirroredText(control)) {
    return locked([&]() -> Text {
      const MirroredControl& m = mirror(control);
      if (layoutOf(control).kind != ControlKind::kComboBox) return m.text;
      return m.selected >= 0 && m.selected < static_cast<int>(m.items.size())
                 ? m.items[static_cast<std::size_t>(m.selected)].first
                 : Text();
    });
  }
  return onWindowThread([&]() -> Text {
    QWidget* w = widget(control);
    if (auto* label = qobject_cast<QLabel*>(w)) return fromEditorText(label->text());
    if (auto* line = qobject_cast<QLineEdit*>(w)) return fromQString(line->text());
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return fromEditorText(edit->toPlainText());
    if (auto* combo = qobject_cast<QComboBox*>(w)) return fromQString(combo->currentText());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return fromQString(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(w)) return fromQString(group->title());
    return {};
  });
}

void QtWindow::setText(Control control, const Text& text) {
  onWindowThread([&] {
    QWidget* w = widget(control);
    bool isEdit = false;
    {
      const QSignalBlocker blocker(w);
      if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(toEditorText(text));
      } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setText(toQString(text));
        isEdit = true;
      } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
        edit->setPlainText(toEditorText(text));
        isEdit = true;
      } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(toQString(text));
      } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(toQString(text));
      }
    }
    if (hasMirroredText(control)) refreshMirror(control);
    // A text set from code is a change, even when it equals the old text.
    if (isEdit && events_) events_->onTextChanged(control);
  });
}

bool QtWindow::ticked(Control control) {
  if (!onWindowThread()) return locked([&] { return mirror(control).ticked; });
  catchUp();
  auto* button = qobject_cast<QAbstractButton*>(widget(control));
  return button != nullptr && button->isChecked();
}

void QtWindow::setTicked(Control control, bool ticked) {
  if (!isTickable(control)) return;
  auto* button = qobject_cast<QAbstractButton*>(widget(control));
  std::vector<Control> affected{control};
  const std::vector<Control> siblings = ticked ? radioSiblings(control) : std::vector<Control>{};
  affected.insert(affected.end(), siblings.begin(), siblings.end());
  writeMirrored(
      std::move(affected), kTicked,
      [button, ticked] {
        const QSignalBlocker blocker(button);
        // An exclusive radio button cannot be unticked directly.
        const bool exclusive = button->autoExclusive();
        button->setAutoExclusive(exclusive && ticked);
        button->setChecked(ticked);
        button->setAutoExclusive(exclusive);
      },
      [&] {
        mirror(control).ticked = ticked;
        for (const Control sibling : siblings) mirror(sibling).ticked = false;
        return true;
      });
}

bool QtWindow::enabled(Control control) {
  return onWindowThread([&] { return widget(control) != nullptr && widget(control)->isEnabled(); });
}

void QtWindow::setEnabled(Control control, bool enabled) {
  if (QWidget* w = widget(control)) write([w, enabled] { w->setEnabled(enabled); });
}

bool QtWindow::visible(Control control) {
  return onWindowThread([&] { return widget(control) != nullptr && !widget(control)->isHidden(); });
}

void QtWindow::setVisible(Control control, bool visible) {
  if (QWidget* w = widget(control)) write([w, visible] { w->setVisible(visible); });
}

int QtWindow::currentTab(Control control) {
  return onWindowThread([&] {
    auto* tabs = dynamic_cast<TabControl*>(widget(control));
    return tabs != nullptr ? tabs->currentIndex() : 0;
  });
}

void QtWindow::setCurrentTab(Control control, int page) {
  if (auto* tabs = dynamic_cast<TabControl*>(widget(control))) {
    write([tabs, page] { tabs->setCurrentIndex(page); });
  }
}

int QtWindow::left(Control control) {
  if (!onWindowThread()) return locked([&] { return mirror(control).left; });
  catchUp();
  return widget(control) != nullptr ? widget(control)->x() : 0;
}

void QtWindow::setLeft(Control control, int left) {
  QWidget* w = widget(control);
  if (w == nullptr) return;
  writeMirrored(
      {control}, kLeft, [w, left] { w->move(left, w->y()); },
      [&] {
        // The progress line sets its place once per listing, nearly always to where it is.
        if (mirror(control).left == left) return false;
        mirror(control).left = left;
        return true;
      });
}

int QtWindow::width(Control control) {
  if (!onWindowThread()) return locked([&] { return mirror(control).width; });
  catchUp();
  return widget(control) != nullptr ? widget(control)->width() : 0;
}

void QtWindow::setWidth(Control control, int width) {
  QWidget* w = widget(control);
  if (w == nullptr) return;
  writeMirrored(
      {control}, kWidth, [w, width] { w->resize(width, w->height()); },
      [&] {
        // The width the widget will take: no widget of the window has a size limit of its own.
        const int shown = std::clamp(width, 0, QWIDGETSIZE_MAX);
        if (mirror(control).width == shown) return false;
        mirror(control).width = shown;
        return true;
      });
}

int QtWindow::clientWidth() {
  if (!onWindowThread()) return clientWidth_;
  catchUp();
  return QWidget::width();
}

int QtWindow::timerPeriod(Control) {
  return onWindowThread([&] { return timer_->isActive() ? timer_->interval() : 0; });
}

void QtWindow::setTimerPeriod(Control, int milliseconds) {
  write([this, milliseconds] {
    if (milliseconds > 0) {
      timer_->start(milliseconds);
    } else {
      timer_->stop();
    }
  });
}

void QtWindow::clearItems(Control combo) {
  auto* box = qobject_cast<QComboBox*>(widget(combo));
  if (box == nullptr) return;
  writeMirrored(
      {combo}, kItems,
      [box] {
        const QSignalBlocker blocker(box);
        box->clear();
      },
      [&] {
        mirror(combo).items.clear();
        mirror(combo).selected = -1;
        return true;
      });
}

void QtWindow::addItem(Control combo, const Text& text, int32_t value) {
  auto* box = qobject_cast<QComboBox*>(widget(combo));
  if (box == nullptr) return;
  writeMirrored(
      {combo}, kItems,
      [box, shown = toQString(text), value] {
        const QSignalBlocker blocker(box);
        const int selected = box->currentIndex();
        box->addItem(shown, value);
        // Adding to an empty list must not select the item: only selectItem does.
        box->setCurrentIndex(selected);
      },
      [&] {
        mirror(combo).items.emplace_back(text, value);
        return true;
      });
}

int QtWindow::itemCount(Control combo) {
  if (!onWindowThread()) {
    return locked([&] { return static_cast<int>(mirror(combo).items.size()); });
  }
  catchUp();
  auto* box = qobject_cast<QComboBox*>(widget(combo));
  return box != nullptr ? box->count() : 0;
}

Text QtWindow::itemText(Control combo, int position) {
  if (!onWindowThread()) {
    return locked([&]() -> Text {
      const auto& items = mirror(combo).items;
      if (position < 0 || position >= static_cast<int>(items.size())) return {};
      return items[static_cast<std::size_t>(position)].first;
    });
  }
  catchUp();
  auto* box = qobject_cast<QComboBox*>(widget(combo));
  if (box == nullptr || position < 0 || position >= box->count()) return {};
  return fromQString(box->itemText(position));
}

int32_t QtWindow::itemValue(Control combo, int position) {
  if (!onWindowThread()) {
    return locked([&]() -> int32_t {
      const auto& items = mirror(combo).items;
      if (position < 0 || position >= static_cast<int>(items.size())) return 0;
      return items[static_cast<std::size_t>(position)].second;
    });
  }
  catchUp();
  auto* box = qobject_cast<QComboBox*>(widget(combo));
  if (box == nullptr || position < 0 || position >= box->count()) return 0;
  return box->itemData(position).toInt();
}

int QtWindow::selectedItem(Control combo) {
  if (!onWindowThread()) return locked([&] { return mirror(combo).selected; });
  catchUp();
  auto* box = qobject_cast<QComboBox*>(widget(combo));
  return box != nullptr ? box->currentIndex() : -1;
}

void QtWindow::selectItem(Control combo, int position) {
  auto* box = qobject_cast<QComboBox*>(widget(combo));
  if (box == nullptr) return;
  writeMirrored(
      {combo}, kItems,
      [box, position] {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(position >= 0 && position < box->count() ? position : -1);
      },
      [&] {
        MirroredControl& m = mirror(combo);
        m.selected = position >= 0 && position < static_cast<int>(m.items.size()) ? position : -1;
        return true;
      });
}

TreeNode QtWindow::appendTreeNode(Control tree, TreeNode parent, const Text& text) {
  TreeNodes* nodes = treeOf(tree);
  if (nodes == nullptr) return kNoTreeNode;
  // Converted here: on a worker's thread that is work taken off the window's thread.
  QString shown = toQString(text);
  const Caller caller = onWindowThread() ? Caller::kWindowThread : Caller::kWorkerWrite;
  auto lock = lockQueue(caller);
  // Numbered under the queue's lock, so numbers rise in queue order.
  const TreeNode node = ++lastNode_;
  const uint64_t place = enqueue(
      lock,
      [this, nodes, parent, node, shown = std::move(shown)] {
        addTreeNode(*nodes, parent, node, shown);
      },
      caller);
  if (caller == Caller::kWindowThread) catchUp(place);
  return node;
}

void QtWindow::clearTree(Control tree) {
  TreeNodes* nodes = treeOf(tree);
  if (nodes == nullptr) return;
  const Caller caller = onWindowThread() ? Caller::kWindowThread : Caller::kWorkerWrite;
  auto lock = lockQueue(caller);
  // Every node queued before this call has a lower number than every node queued after it.
  const TreeNode firstAfter = lastNode_ + 1;
  const uint64_t place = enqueue(
      lock,
      [nodes, firstAfter] {
        qDeleteAll(nodes->built);
        nodes->built.clear();
        nodes->view->clear();
        nodes->nodes = {};  // frees the table too
        nodes->first = firstAfter;
      },
      caller);
  if (caller == Caller::kWindowThread) catchUp(place);
}

Text QtWindow::statusPanel(Control statusBar, int panel) {
  return onWindowThread([&]() -> Text {
    auto* bar = dynamic_cast<StatusPanels*>(widget(statusBar));
    QLabel* label = bar != nullptr ? bar->panel(panel) : nullptr;
    return label != nullptr ? fromQString(label->text()) : Text();
  });
}

void QtWindow::setStatusPanel(Control statusBar, int panel, const Text& text) {
  auto* bar = dynamic_cast<StatusPanels*>(widget(statusBar));
  if (QLabel* label = bar != nullptr ? bar->panel(panel) : nullptr) {
    write([label, shown = toQString(text)] { label->setText(shown); });
  }
}

MessageAnswer QtWindow::messageBox(const Text& text, const Text& title, MessageButtons buttons,
                                   MessageIcon icon) {
  return onWindowThread([&] {
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
      case MessageIcon::kNone: qtIcon = QMessageBox::NoIcon; break;
      case MessageIcon::kInformation: qtIcon = QMessageBox::Information; break;
      case MessageIcon::kWarning: qtIcon = QMessageBox::Warning; break;
      case MessageIcon::kError: qtIcon = QMessageBox::Critical; break;
    }
    const auto qtButtons = buttons == MessageButtons::kYesNo
                               ? QMessageBox::Yes | QMessageBox::No
                               : QMessageBox::StandardButtons(QMessageBox::Ok);
    QMessageBox box(qtIcon, toQString(title), toEditorText(text).replace(QChar(0x240A), '\n'),
                    qtButtons, this);
    const int pressed = box.exec();
    if (buttons == MessageButtons::kOk) return MessageAnswer::kOk;
    return pressed == QMessageBox::Yes ? MessageAnswer::kYes : MessageAnswer::kNo;
  });
}

std::optional<Text> QtWindow::showFileDialog(Control, const FileDialogRequest& request) {
  return onWindowThread([&]() -> std::optional<Text> {
    QFileDialog dialog(this, toQString(request.title), toQString(request.initialFolder));
    dialog.setAcceptMode(request.kind == FileDialogKind::kSave ? QFileDialog::AcceptSave
                                                               : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.kind == FileDialogKind::kSave ? QFileDialog::AnyFile
                                                             : QFileDialog::ExistingFile);
    dialog.setNameFilters(nameFilters(request.filter));
    if (lastDialogPath_) dialog.selectFile(toQString(*lastDialogPath_));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    lastDialogPath_ = fromQString(dialog.selectedFiles().first());
    return lastDialogPath_;
  });
}

void QtWindow::processEvents() {
  if (!onWindowThread()) return;
  catchUp();
  QCoreApplication::processEvents();
}

}  // namespace vellox
