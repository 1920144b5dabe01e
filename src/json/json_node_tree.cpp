#include "json/json_node_tree.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "json/detail/node_store.h"

namespace vellox {

namespace detail {

namespace {

// Edits store this much before the first tidying, however small the store: tidying a small tree
// after every few edits would cost more than the memory it frees.
constexpr std::size_t kTidyMinimum = std::size_t{1} << 20;

}  // namespace

void NodeStore::clear() {
  nodes_.clear();
  texts_.clear();
  editedBytes_ = 0;
  topLevelCount_ = 0;
  changed();
}

void NodeStore::prepareEdit(std::size_t bytes) {
  // The store held texts_.size() - editedBytes_ bytes after its last tidying or load.
  if (editedBytes_ + bytes > std::max(texts_.size() - editedBytes_, kTidyMinimum)) tidy();
  editedBytes_ += bytes;
}

void NodeStore::tidy() {
  // The pieces in use by where they start. Pieces overlap (a value holds its children's) or
  // touch; each run of them is kept as one stretch, so shared bytes stay shared.
  struct Use {
    std::size_t offset;
    std::size_t end;
    TextRef* ref;
  };
  std::vector<Use> uses;
  uses.reserve(2 * nodes_.size());
  for (NodeRecord& record : nodes_) {
    for (TextRef* ref : {&record.name, &record.value}) {
      if (ref->length == 0) {
        ref->offset = 0;  // an empty piece may sit anywhere; 0 is in every store
      } else {
        uses.push_back({ref->offset, ref->offset + ref->length, ref});
      }
    }
  }
  std::sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) { return a.offset < b.offset; });
  std::string kept;
  for (std::size_t i = 0; i < uses.size();) {
    const std::size_t start = uses[i].offset;
    std::size_t end = uses[i].end;
    std::size_t j = i;
    for (; j < uses.size() && uses[j].offset <= end; ++j) end = std::max(end, uses[j].end);
    const std::size_t moved = kept.size();
    kept.append(texts_, start, end - start);
    for (; i < j; ++i) uses[i].ref->offset = moved + (uses[i].offset - start);
  }
  texts_ = std::move(kept);
  editedBytes_ = 0;
}

TextRef NodeStore::storeText(std::string_view text) {
  const TextRef ref{texts_.size(), text.size()};
  // A piece of the store itself is copied out first: appending may move the store.
  const std::less_equal<const char*> notAfter;
  if (!text.empty() && notAfter(texts_.data(), text.data()) &&
      !notAfter(texts_.data() + texts_.size(), text.data())) {
    const Text copy(text);
    texts_.append(copy);
  } else {
    texts_.append(text);
  }
  return ref;
}

void NodeStore::reserve(std::size_t nodes, std::size_t textBytes) {
  texts_.reserve(textBytes);
  nodes_.reserve(nodes);
}

void NodeStore::adoptSubtreeEnds(std::vector<int32_t> ends) {
  subtreeEnds_ = std::move(ends);
  hops_.assign(nodes_.size() + 1, 0);
  childTables_.clear();
  indexValid_ = true;
  indexUsable_ = true;
}

NodeRecord NodeStore::stored(const JsonNode& node) {
  const TextRef name = storeText(node.name);
  const TextRef value = storeText(node.value);
  return {name, value, node.type, node.level, node.childCount, node.ordinal};
}

JsonNode NodeStore::node(int32_t index) const {
  const NodeRecord& r = rec(index);
  return {Text(view(r.name)), r.type, Text(view(r.value)), r.level, r.childCount, r.ordinal};
}

int32_t NodeStore::appendToLastSubtree(int32_t parent, std::string_view name, int32_t type,
                                       std::string_view value) {
  const TextRef nameRef = storeText(name);
  return appendToLastSubtree(parent, nameRef, type, storeText(value));
}

int32_t NodeStore::appendToLastSubtree(int32_t parent, TextRef name, int32_t type, TextRef value) {
  changed();
  if (!valid(parent)) {
    nodes_.push_back({name, value, type, 1, 0, ++topLevelCount_});
    return count();
  }
  NodeRecord& p = at(parent);
  const int32_t level = p.level + 1;
  const int32_t ordinal = ++p.childCount;
  nodes_.push_back({name, value, type, level, 0, ordinal});
  return count();
}

bool NodeStore::index() const {
  if (indexValid_) return indexUsable_;
  indexValid_ = true;
  indexUsable_ = false;
  const auto n = static_cast<int32_t>(nodes_.size());
  subtreeEnds_.assign(nodes_.size(), n);
  hops_.assign(nodes_.size() + 1, 0);
  childTables_.clear();
  // Walk the list keeping the chain of open ancestors; check every rule on the way.
  std::vector<int32_t> open;
  std::vector<int32_t> children;  // children seen so far of each open node
  int32_t topLevel = 0;
  auto close = [&] {
    const int32_t node = open.back();
    if (nodes_[static_cast<std::size_t>(node)].childCount != children.back()) return false;
    open.pop_back();
    children.pop_back();
    return true;
  };
  for (int32_t i = 0; i < n; ++i) {
    const NodeRecord& node = nodes_[static_cast<std::size_t>(i)];
    while (!open.empty() && nodes_[static_cast<std::size_t>(open.back())].level >= node.level) {
      subtreeEnds_[static_cast<std::size_t>(open.back())] = i;
      if (!close()) return false;
    }
    const int32_t expectedLevel = open.empty() ? 1 : nodes_[static_cast<std::size_t>(open.back())].level + 1;
    if (node.level != expectedLevel) return false;
    const int32_t ordinal = open.empty() ? ++topLevel : ++children.back();
    if (node.ordinal != ordinal) return false;
    open.push_back(i);
    children.push_back(0);
  }
  while (!open.empty()) {
    if (!close()) return false;
  }
  indexUsable_ = topLevel == topLevelCount_;
  return indexUsable_;
}

uint64_t NodeStore::nameHash(std::string_view name) {
  // Eight bytes at a time: names are short and hashed once per node and per lookup.
  uint64_t h = 0x9E3779B97F4A7C15ULL ^ name.size();
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, name.data() + i, sizeof word);
    h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
    h ^= h >> 32;
  }
  uint64_t tail = 0;
  if (i < name.size()) std::memcpy(&tail, name.data() + i, name.size() - i);
  h = (h ^ tail) * 0xC4CEB9FE1A85EC53ULL;
  return h ^ (h >> 29);
}

void NodeStore::buildChildTable(int32_t parent, ChildTable& table) const {
  const int32_t children = parent > 0 ? rec(parent).childCount : topLevelCount_;
  std::size_t capacity = 8;
  while (capacity < static_cast<std::size_t>(children) * 2) capacity *= 2;
  table.slots.assign(capacity, ChildSlot{});
  const std::size_t mask = capacity - 1;
  const auto n = static_cast<int32_t>(nodes_.size());
  // The children: from the node after the parent, hopping over whole subtrees.
  const int32_t level = parent > 0 ? rec(parent).level + 1 : 1;
  for (int32_t p = std::max(parent, 0); p < n && nodes_[static_cast<std::size_t>(p)].level == level;
       p = std::max(p + 1, subtreeEnds_[static_cast<std::size_t>(p)])) {
    const std::string_view name = view(nodes_[static_cast<std::size_t>(p)].name);
    const uint64_t hash = nameHash(name);
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      ChildSlot& s = table.slots[slot];
      if (s.index == -1) {
        s = {static_cast<uint32_t>(hash >> 32), p};
        break;
      }
      // An earlier sibling of the same name keeps its place: lookups find the first.
      if (s.hash == static_cast<uint32_t>(hash >> 32) &&
          view(nodes_[static_cast<std::size_t>(s.index)].name) == name) {
        break;
      }
    }
  }
}

int32_t NodeStore::findInTable(const ChildTable& table, std::string_view name) const {
  const uint64_t hash = nameHash(name);
  const std::size_t mask = table.slots.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const ChildSlot& s = table.slots[slot];
    if (s.index == -1) return -1;
    if (s.hash == static_cast<uint32_t>(hash >> 32) &&
        view(nodes_[static_cast<std::size_t>(s.index)].name) == name) {
      return s.index;
    }
  }
}

int32_t NodeStore::findByName(int32_t level, std::string_view name, int32_t start) const {
  const auto n = static_cast<int64_t>(nodes_.size());
  if (index()) {
    const ProcessEventsHook* hook = processEvents_ != nullptr && *processEvents_ ? processEvents_ : nullptr;
    // With the rules intact, the siblings at the searched level are exactly the nodes that
    // hopping over whole subtrees visits. Among the children of a known node (or the top level)
    // the first of a name can also come from a table of that node's children; building one costs
    // about as much as hopping over all of them a few times, so it is built only once lookups
    // there have hopped that much (a page's listings are read a few fields each and never need
    // one; the list of listings, read by position again and again, soon has one).
    int64_t* hops = nullptr;
    if ((start >= 1 && start <= n && level == rec(start).level + 1) || (start <= 0 && level == 1)) {
      const int32_t parent = std::max(start, 0);
      hops = &hops_[static_cast<std::size_t>(parent)];
      const int32_t children = parent > 0 ? rec(parent).childCount : topLevelCount_;
      if (*hops > 4 * int64_t{children} + 16) {
        buildChildTable(parent, childTables_[parent]);
        *hops = kTableBuilt;
      }
      if (*hops == kTableBuilt) {
        if (hook != nullptr) (*hook)();
        const int32_t found = findInTable(childTables_[parent], name);
        return found == -1 ? -1 : found + 1;
      }
    }
    const char* texts = texts_.data();
    for (int64_t p = std::max(start, 0); p < n;) {
      if (hook != nullptr) (*hook)();
      if (hops != nullptr) ++*hops;
      const NodeRecord& r = nodes_[static_cast<std::size_t>(p)];
      if (r.level < level) return -1;
      if (r.level == level && r.name.length == name.size() &&
          std::memcmp(texts + r.name.offset, name.data(), name.size()) == 0) {
        return static_cast<int32_t>(p + 1);
      }
      p = std::max<int64_t>(p + 1, subtreeEnds_[static_cast<std::size_t>(p)]);
    }
    return -1;
  }
  // The list breaks the rules: walk it node by node, hopping over deeper nodes by their child
  // counts, whatever those say.
  return walkLevel(level, start, [&](int32_t index) { return view(rec(index).name) == name; });
}

}  // namespace detail

using detail::NodeRecord;
using detail::NodeStore;

JsonNodeTree::JsonNodeTree() : store_(std::make_unique<NodeStore>()) {}
JsonNodeTree::~JsonNodeTree() = default;
// The process-events hook belongs to the document that owns a tree (it points into it): a copy
// belongs to no document, and a tree assigned to keeps its own owner's hook.
JsonNodeTree::JsonNodeTree(const JsonNodeTree& other)
    : store_(std::make_unique<NodeStore>(*other.store_)) {
  store_->setProcessEvents(nullptr);
}

JsonNodeTree& JsonNodeTree::operator=(const JsonNodeTree& other) {
  if (this != &other) {
    const ProcessEventsHook* hook = store_->processEvents();
    *store_ = *other.store_;
    store_->setProcessEvents(hook);
  }
  return *this;
}

void JsonNodeTree::Clear() { store_->clear(); }

int32_t JsonNodeTree::GetNodeCount() const { return store_->count(); }

int32_t JsonNodeTree::topLevelCount() const { return store_->topLevelCount(); }

namespace {

// Inserts the records so that the first lands at `index`.
void insertRecords(NodeStore& s, int32_t index, const JsonNodeList& records) {
  std::size_t bytes = 0;
  for (const JsonNode& r : records) bytes += r.name.size() + r.value.size();
  s.prepareEdit(bytes);  // before any is stored: the converted records are not in the list yet
  std::vector<NodeRecord> converted;
  converted.reserve(records.size());
  for (const JsonNode& r : records) converted.push_back(s.stored(r));
  s.records().insert(s.records().begin() + (index - 1), converted.begin(), converted.end());
}

}  // namespace

int32_t JsonNodeTree::InsertNode(int32_t parent, const Text& name, int32_t type, const Text& value,
                                 int32_t position, const JsonNodeList* list, bool relevel) {
  NodeStore& s = *store_;
  s.changed();
  JsonNodeList records = list != nullptr ? *list : JsonNodeList{{name, type, value, 0, 0, 0}};
  const bool underParent = s.valid(parent);
  const int32_t level = underParent ? s.at(parent).level + 1 : 1;
  if (list == nullptr) {
    records[0].level = level;
  } else if (relevel) {
    SetLevels(records, level);
  }
  const int32_t siblings = underParent ? s.at(parent).childCount : s.topLevelCount();
  if (position >= 1 && position <= siblings) {
    const int32_t index = FindNthAtLevel(level, position, underParent ? parent : 0);
    if (index != -1) {
      insertRecords(s, index, records);
      RenumberChildren(underParent ? parent : 0, position);
      return index;
    }
  }
  if (!underParent) {
    for (JsonNode& r : records) r.ordinal = ++s.topLevelCount();
    insertRecords(s, s.count() + 1, records);
    return s.count();
  }
  int32_t index = FindSubtreeEnd(parent);
  if (index == -1) index = s.count() + 1;
  for (JsonNode& r : records) r.ordinal = ++s.at(parent).childCount;
  insertRecords(s, index, records);
  return index;
}

int32_t JsonNodeTree::SetLevels(JsonNodeList& list, int32_t level, int32_t delta) {
  for (JsonNode& r : list) r.level = delta != 0 ? level + delta : level;
  return static_cast<int32_t>(list.size());
}

void JsonNodeTree::RenumberChildren(int32_t parent, int32_t fromOrdinal) {
  NodeStore& s = *store_;
  s.changed();
  std::vector<int32_t> positions;
  if (parent > 0) {
    ListAtLevel(GetLevel(parent) + 1, positions, parent);
  } else {
    ListAtLevel(1, positions, 0);
  }
  for (int32_t k = std::max(fromOrdinal, 1); k <= static_cast<int32_t>(positions.size()); ++k) {
    s.at(positions[static_cast<std::size_t>(k - 1)]).ordinal = k;
  }
  if (parent > 0) {
    if (s.valid(parent)) s.at(parent).childCount = static_cast<int32_t>(positions.size());
  } else {
    s.topLevelCount() = static_cast<int32_t>(positions.size());
  }
}

void JsonNodeTree::ListAtLevel(int32_t level, std::vector<int32_t>& positions, int32_t start) const {
  positions.clear();
  store_->walkLevel(level, start, [&](int32_t index) {
    positions.push_back(index);
    return false;
  });
}

int32_t JsonNodeTree::FindNthAtLevel(int32_t level, int32_t n, int32_t start) const {
  int32_t seen = 0;
  return store_->walkLevel(level, start, [&](int32_t) { return ++seen == n; });
}

int32_t JsonNodeTree::GetParent(int32_t node) const {
  if (!store_->valid(node)) return -1;
  return GetParentAtLevel(node);
}

int32_t JsonNodeTree::GetParentAtLevel(int32_t node, std::optional<int32_t> level) const {
  const NodeStore& s = *store_;
  int32_t b = 0;
  if (s.valid(node)) {
    b = s.rec(node).level;
    if (b == 1) return 0;
  } else {
    // Outside the list the given level stands for the node's, and GetParent's rules apply: out
    // of range without it, the top level for level 1, and a walk that starts one position before
    // the index, with that node as the first candidate.
    if (!level) return -1;
    b = *level;
    if (b == 1) return 0;
    node -= 1;
    if (node == 0) return 0;
    if (!s.valid(node)) return -1;
    const int32_t l = s.rec(node).level;
    if (l == b - 1) return node;
    if (l < b - 1) return -1;
  }
  // Each step back by the ordinal lands at or after the parent: the earlier siblings and their
  // subtrees lie between the parent and the node. (An ordinal below 1 can only come from a
  // caller's node list; stepping by one keeps the walk finite.)
  for (;;) {
    node -= std::max(1, s.rec(node).ordinal);
    if (node == 0) return 0;
    if (node < 0) return -1;
    const int32_t l = s.rec(node).level;
    if (l == b - 1) return node;
    if (l < b - 1) return -1;
  }
}

bool JsonNodeTree::RemoveNode(int32_t node, bool keepChildren) {
  NodeStore& s = *store_;
  if (!s.valid(node)) return false;
  s.changed();
  const int32_t level = s.at(node).level;
  const int32_t ordinal = s.at(node).ordinal;
  const int32_t parent = std::max(GetParent(node), 0);
  int32_t descendants = 0;
  while (node + descendants < s.count() && s.at(node + descendants + 1).level > level) ++descendants;
  int32_t previous = 0;
  std::vector<NodeRecord>& records = s.records();
  if (keepChildren && ordinal > 1) {
    if (descendants > 0) previous = FindNthAtLevel(level, ordinal - 1, parent);
    records.erase(records.begin() + (node - 1));
  } else {
    records.erase(records.begin() + (node - 1), records.begin() + (node + descendants));
  }
  RenumberChildren(parent, ordinal);
  if (previous > 0) RenumberChildren(previous, s.at(previous).childCount + 1);
  return true;
}

bool JsonNodeTree::SetName(int32_t node, const Text& name) {
  NodeStore& s = *store_;
  if (!s.valid(node)) return false;
  s.changed();
  s.prepareEdit(name.size());
  s.at(node).name = s.storeText(name);
  return true;
}

bool JsonNodeTree::SetType(int32_t node, int32_t type) {
  NodeStore& s = *store_;
  if (!s.valid(node)) return false;
  s.at(node).type = type;
  return true;
}

bool JsonNodeTree::SetValue(int32_t node, const Text& value) {
  NodeStore& s = *store_;
  if (!s.valid(node)) return false;
  s.prepareEdit(value.size());
  s.at(node).value = s.storeText(value);
  return true;
}

int32_t JsonNodeTree::GetNodes(JsonNodeList& out) const {
  out.clear();
  out.reserve(static_cast<std::size_t>(store_->count()));
  for (int32_t i = 1; i <= store_->count(); ++i) out.push_back(store_->node(i));
  return store_->count();
}

int32_t JsonNodeTree::FindSubtreeEnd(int32_t node) const {
  const NodeStore& s = *store_;
  if (!s.valid(node)) return -1;
  const int32_t level = s.rec(node).level;
  const auto n = static_cast<int64_t>(s.count());
  // p is the 0-based index of the next node to look at. Jumping over a node's direct children
  // never leaves its subtree, so no node outside the subtree is skipped.
  for (int64_t p = node; p < n;) {
    s.pumpEvents();
    const NodeRecord& r = s.rec(static_cast<int32_t>(p + 1));
    if (level >= r.level) return static_cast<int32_t>(p + 1);
    p += 1 + std::max(r.childCount, 0);
  }
  return -1;
}

int32_t JsonNodeTree::FindByName(int32_t level, const Text& name, int32_t start) const {
  return store_->findByName(level, name, start);
}

int32_t JsonNodeTree::GetLevel(int32_t node) const {
  return store_->valid(node) ? store_->rec(node).level : -1;
}

int32_t JsonNodeTree::GetChildCount(int32_t node) const {
  return store_->valid(node) ? store_->rec(node).childCount : -1;
}

bool JsonNodeTree::HasChildren(int32_t node) const {
  return store_->valid(node) && store_->rec(node).childCount != 0;
}

Text JsonNodeTree::GetName(int32_t node) const {
  return store_->valid(node) ? Text(store_->view(store_->rec(node).name)) : Text();
}

int32_t JsonNodeTree::GetType(int32_t node) const {
  return store_->valid(node) ? store_->rec(node).type : -1;
}

Text JsonNodeTree::GetValue(int32_t node) const {
  return store_->valid(node) ? Text(store_->view(store_->rec(node).value)) : Text();
}

}  // namespace vellox
