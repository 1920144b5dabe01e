/*
 * Keeps every control's state in a vector indexed by the Control enumerator, starting from the
 * window layout, and serves the Window calls from it under one recursive mutex. The user* and
 * timerFires calls stand in for user input: they change state as a real window would, then call
 * the registered WindowEvents reaction while still holding the lock, so a reaction can read or
 * write the window again. Message boxes and file dialogs take their answers from queues filled
 * beforehand, first in first out, and record each request for the test to inspect.
 */
#include "window/memory_window.h"

#include "text/codepage.h"

namespace vellox {

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

// The element at a 0-based position, or nullptr when the position is outside the list.
template <typename T>
T* elementAt(std::vector<T>& list, int position) {
  // The negative check runs first, so a position such as -1 never reaches the unsigned cast and
  // the vector index.
  return position >= 0 && position < static_cast<int>(list.size())
             ? &list[static_cast<std::size_t>(position)]
             : nullptr;
}

}  // namespace

// controls_ gets one default ControlState per enumerator, so state() can index any Control; layout
// entries then overwrite only text, enabled, ticked, left and width, and layout texts are
// converted from UTF-8 to GBK.
MemoryWindow::MemoryWindow() : caption_(utf8ToGbk(kFormCaption)), controls_(kControlCount) {
  for (const ControlLayout& entry : windowLayout()) {
    ControlState& s = state(entry.control);
    s.text = utf8ToGbk(entry.text);
    s.enabled = entry.enabled;
    s.ticked = entry.ticked;
    s.left = entry.x;
    s.width = entry.width;
    // Only status-bar controls receive panels, one per kStatusPanels entry; any other control
    // keeps an empty panel list, so its panel reads return "" and writes do nothing.
    if (entry.kind == ControlKind::kStatusBar) {
      for (const StatusPanelLayout& panel : kStatusPanels) s.panels.push_back(utf8ToGbk(panel.formText));
    }
  }
}

void MemoryWindow::setEvents(WindowEvents* events) {
  const Lock lock(mutex_);
  events_ = events;
}

Text MemoryWindow::caption() {
  return locked([&] { return caption_; });
}

void MemoryWindow::setCaption(const Text& caption) {
  locked([&] { caption_ = caption; });
}

Text MemoryWindow::text(Control control) {
  const Lock lock(mutex_);
  ControlState& s = state(control);
  // A combo box shows the text of its selected item rather than its stored text; with no selection
  // (-1) it reads as "".
  if (layoutOf(control).kind == ControlKind::kComboBox) {
    return s.selected >= 0 ? s.items[static_cast<std::size_t>(s.selected)].first : Text();
  }
  return s.text;
}

void MemoryWindow::setText(Control control, const Text& text) {
  const Lock lock(mutex_);
  // The text is stored before the reaction runs, so a reaction that calls text() sees the new
  // value.
  state(control).text = text;
  textChanged(control);
}

void MemoryWindow::textChanged(Control control) {
  const ControlKind kind = layoutOf(control).kind;
  // Only line-edit and multi-line-edit controls notify; setting the text of any other kind, or
  // with no events registered, changes the state silently.
  if (events_ && (kind == ControlKind::kLineEdit || kind == ControlKind::kMultiLineEdit)) {
    events_->onTextChanged(control);
  }
}

bool MemoryWindow::ticked(Control control) { return get(control, &ControlState::ticked); }

void MemoryWindow::setTicked(Control control, bool ticked) {
  put(control, &ControlState::ticked, ticked);
}

bool MemoryWindow::enabled(Control control) { return get(control, &ControlState::enabled); }

void MemoryWindow::setEnabled(Control control, bool enabled) {
  put(control, &ControlState::enabled, enabled);
}

bool MemoryWindow::visible(Control control) { return get(control, &ControlState::visible); }

void MemoryWindow::setVisible(Control control, bool visible) {
  put(control, &ControlState::visible, visible);
}

int MemoryWindow::currentTab(Control control) { return get(control, &ControlState::currentTab); }

void MemoryWindow::setCurrentTab(Control control, int page) {
  put(control, &ControlState::currentTab, page);
}

int MemoryWindow::left(Control control) { return get(control, &ControlState::left); }

void MemoryWindow::setLeft(Control control, int left) {
  put(control, &ControlState::left, left);
}

int MemoryWindow::width(Control control) { return get(control, &ControlState::width); }

void MemoryWindow::setWidth(Control control, int width) {
  put(control, &ControlState::width, width);
}

int MemoryWindow::clientWidth() {
  return locked([&] { return clientWidth_; });
}

void MemoryWindow::setClientWidth(int width) {
  locked([&] { clientWidth_ = width; });
}

int MemoryWindow::timerPeriod(Control timer) { return get(timer, &ControlState::timerPeriod); }

void MemoryWindow::setTimerPeriod(Control timer, int milliseconds) {
  put(timer, &ControlState::timerPeriod, milliseconds);
}

void MemoryWindow::clearItems(Control combo) {
  const Lock lock(mutex_);
  state(combo).items.clear();
  // The selection is reset with the list so text() never indexes an item that no longer exists.
  state(combo).selected = -1;
}

void MemoryWindow::addItem(Control combo, const Text& text, int32_t value) {
  const Lock lock(mutex_);
  // Adding an item leaves the current selection unchanged.
  state(combo).items.emplace_back(text, value);
}

int MemoryWindow::itemCount(Control combo) {
  const Lock lock(mutex_);
  return static_cast<int>(state(combo).items.size());
}

Text MemoryWindow::itemText(Control combo, int position) {
  return locked([&] {
    const auto* item = elementAt(state(combo).items, position);
    return item ? item->first : Text();
  });
}

int32_t MemoryWindow::itemValue(Control combo, int position) {
  return locked([&] {
    const auto* item = elementAt(state(combo).items, position);
    return item ? item->second : 0;
  });
}

int MemoryWindow::selectedItem(Control combo) {
  const Lock lock(mutex_);
  return state(combo).selected;
}

void MemoryWindow::selectItem(Control combo, int position) {
  locked([&] {
    ControlState& s = state(combo);
    // An out-of-range position, including -1, clears the selection instead of keeping the old one.
    s.selected = elementAt(s.items, position) ? position : -1;
  });
}

TreeNode MemoryWindow::appendTreeNode(Control tree, TreeNode parent, const Text& text) {
  const Lock lock(mutex_);
  // lastNode_ is shared by all trees and pre-incremented, so the first id is 1 and never equals
  // kNoTreeNode (0). clearTree does not reset it, so ids are never reused. The parent is recorded
  // without any check.
  state(tree).nodes.push_back({++lastNode_, parent, text});
  return lastNode_;
}

void MemoryWindow::clearTree(Control tree) {
  const Lock lock(mutex_);
  state(tree).nodes.clear();
}

Text MemoryWindow::statusPanel(Control statusBar, int panel) {
  return locked([&] {
    const Text* text = elementAt(state(statusBar).panels, panel);
    return text ? *text : Text();
  });
}

void MemoryWindow::setStatusPanel(Control statusBar, int panel, const Text& text) {
  locked([&] {
    // A panel index outside the list is ignored silently.
    if (Text* slot = elementAt(state(statusBar).panels, panel)) *slot = text;
  });
}

MessageAnswer MemoryWindow::messageBox(const Text& text, const Text& title,
                                       MessageButtons buttons, MessageIcon icon) {
  const Lock lock(mutex_);
  // Every message is recorded, whether answered from the queue or by the default.
  shownMessages_.push_back({text, title, buttons, icon});
  if (!messageAnswers_.empty()) {
    const MessageAnswer answer = messageAnswers_.front();
    messageAnswers_.pop_front();
    return answer;
  }
  // With an empty queue, Yes/No boxes answer kNo and OK boxes answer kOk.
  return buttons == MessageButtons::kYesNo ? MessageAnswer::kNo : MessageAnswer::kOk;
}

std::optional<Text> MemoryWindow::showFileDialog(Control dialog, const FileDialogRequest& request) {
  const Lock lock(mutex_);
  dialogRequests_.push_back(request);
  std::optional<Text> answer;
  if (!dialogAnswers_.empty()) {
    answer = dialogAnswers_.front();
    dialogAnswers_.pop_front();
  }
  // Only a chosen path replaces lastDialogPath; a cancelled use (nullopt, or an empty queue) keeps
  // the previous one.
  if (answer) state(dialog).lastDialogPath = answer;
  return answer;
}

void MemoryWindow::processEvents() {
  const Lock lock(mutex_);
  // Only counts calls; no queued reaction is delivered here.
  ++processEventsCalls_;
}

void MemoryWindow::userOpens() {
  const Lock lock(mutex_);
  if (events_) events_->onCreated();
}

void MemoryWindow::userClicks(Control control) {
  const Lock lock(mutex_);
  ControlState& s = state(control);
  // A disabled control neither changes state nor runs its reaction.
  if (!s.enabled) return;
  const ControlLayout& entry = layoutOf(control);
  if (entry.kind == ControlKind::kCheckBox) s.ticked = !s.ticked;
  if (entry.kind == ControlKind::kRadioButton) {
    for (const ControlLayout& other : windowLayout()) {
      // Every radio button with the same parent is unticked, the clicked one included, and the
      // clicked one is ticked afterwards.
      if (other.kind == ControlKind::kRadioButton && other.parent == entry.parent) {
        state(other.control).ticked = false;
      }
    }
    s.ticked = true;
  }
  // The reaction runs after the toggle, so it reads the new ticked state.
  if (events_) events_->onClicked(control);
}

void MemoryWindow::userTypes(Control control, const Text& text) { setText(control, text); }

void MemoryWindow::userSelects(Control combo, int position) {
  const Lock lock(mutex_);
  // selectItem takes the same recursive lock again. The reaction runs even when the position was
  // out of range and left no selection.
  selectItem(combo, position);
  if (events_) events_->onItemSelected(combo);
}

void MemoryWindow::userCloses() {
  const Lock lock(mutex_);
  if (events_) events_->onCloseRequested();
  // closed_ is set only after the reaction returns, so closed() still reads false inside the close
  // reaction.
  closed_ = true;
}

bool MemoryWindow::closed() {
  return locked([&] { return closed_; });
}

void MemoryWindow::timerFires(Control timer) {
  const Lock lock(mutex_);
  // The reaction runs whatever timerPeriod holds, even 0.
  if (events_) events_->onTimerTick(timer);
}

void MemoryWindow::queueMessageAnswer(MessageAnswer answer) {
  const Lock lock(mutex_);
  messageAnswers_.push_back(answer);
}

std::vector<MemoryWindow::ShownMessage> MemoryWindow::shownMessages() {
  const Lock lock(mutex_);
  return shownMessages_;
}

void MemoryWindow::queueFileDialogAnswer(std::optional<Text> path) {
  const Lock lock(mutex_);
  // A nullopt entry scripts a cancelled dialog.
  dialogAnswers_.push_back(std::move(path));
}

std::vector<FileDialogRequest> MemoryWindow::fileDialogRequests() {
  const Lock lock(mutex_);
  return dialogRequests_;
}

std::optional<Text> MemoryWindow::proposedDialogPath(Control dialog) {
  const Lock lock(mutex_);
  return state(dialog).lastDialogPath;
}

std::vector<MemoryWindow::TreeNodeRecord> MemoryWindow::treeNodes(Control tree) {
  const Lock lock(mutex_);
  return state(tree).nodes;
}

int MemoryWindow::processEventsCalls() {
  const Lock lock(mutex_);
  return processEventsCalls_;
}

}  // namespace vellox
