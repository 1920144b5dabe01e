// How a JsonNodeTree keeps its nodes: records that name pieces of one text store, and the
// lookup index that FindByName builds over them. For the tree's own code, the loaders and tests.
//
// A load stores its text once and its nodes name pieces of it instead of copying every value
// into a string of its own (a container's value holds its children's, so pieces overlap); the
// tree's accessors hand out copies as separate records would. Edits store their new texts at the
// end of the store. What they replace stays there until edits have stored more than the store
// held after its last tidying (or its load), and at least a mebibyte: then the store is tidied
// down to the bytes that nodes still use. So a run of edits never makes it hold much more than
// twice what was in use at its last tidying.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/json_node_tree.h"
#include "json/json_scanner.h"

namespace vellox::detail {

// A stretch of the text store.
struct TextRef {
  std::size_t offset = 0;
  std::size_t length = 0;
};

struct NodeRecord {
  TextRef name;
  TextRef value;
  int32_t type = kJsonScalar;
  int32_t level = 0;
  int32_t childCount = 0;
  int32_t ordinal = 0;
};

class NodeStore {
 public:
  // --- records (1-based indices, as the tree's) ---
  int32_t count() const { return static_cast<int32_t>(nodes_.size()); }
  bool valid(int32_t node) const { return node >= 1 && node <= count(); }
  NodeRecord& at(int32_t index) { return nodes_[static_cast<std::size_t>(index - 1)]; }
  const NodeRecord& rec(int32_t index) const { return nodes_[static_cast<std::size_t>(index - 1)]; }
  // The records for inserting and erasing; the caller reports the change.
  std::vector<NodeRecord>& records() { return nodes_; }
  const std::vector<NodeRecord>& records() const { return nodes_; }
  int32_t& topLevelCount() { return topLevelCount_; }
  int32_t topLevelCount() const { return topLevelCount_; }
  // A copy of the record at a valid index.
  JsonNode node(int32_t index) const;
  // Removes every record and every stored text.
  void clear();
  // Room for `nodes` records and `textBytes` bytes of stored text.
  void reserve(std::size_t nodes, std::size_t textBytes);

  // --- the text store ---
  std::string_view view(TextRef ref) const {
    return std::string_view(texts_).substr(ref.offset, ref.length);
  }
  TextRef storeText(std::string_view text);
  // Stores what `write` appends to the store (handed to it as a Text&).
  template <typename Write>
  TextRef storeWritten(Write&& write) {
    const std::size_t offset = texts_.size();
    write(texts_);
    return {offset, texts_.size() - offset};
  }
  // Called by an edit before it stores `bytes` of new text: tidies the store when edits have
  // stored enough since the last tidying. References held outside the records (none may be
  // pending in the edit) do not survive a tidying.
  void prepareEdit(std::size_t bytes);
  // Keeps only the bytes that records use, and points the records at their new places.
  void tidy();
  // Bytes the store holds, in use or not.
  std::size_t storedBytes() const { return texts_.size(); }
  // Makes a record of the given fields with both texts stored.
  NodeRecord stored(const JsonNode& node);

  // Appends a child of `parent` (the top level when parent is not a node) whose subtree is known
  // to run to the end of the list, as it does for every node while a document is loaded in
  // order. Same result as InsertNode, without searching for the subtree's end.
  int32_t appendToLastSubtree(int32_t parent, TextRef name, int32_t type, TextRef value);
  int32_t appendToLastSubtree(int32_t parent, std::string_view name, int32_t type,
                              std::string_view value);

  // --- lookups ---
  // Every change of levels, names or order must be reported: the lookup index is rebuilt then.
  void changed() { indexValid_ = false; }
  // Hands over, for a list appended by the rules, where each node's subtree ends (0-based index
  // of the node after it), so that lookups need no walk of their own.
  void adoptSubtreeEnds(std::vector<int32_t> ends);
  // JsonNodeTree::FindByName.
  int32_t findByName(int32_t level, std::string_view name, int32_t start) const;
  // Walks the nodes of `level` after `start` without leaving its parent, hopping over deeper
  // nodes by their child counts, and returns the first index for which `stop` holds (-1: none).
  template <typename Stop>
  int32_t walkLevel(int32_t level, int32_t start, Stop stop) const;

  // --- the host's process-events hook, called inside the walks ---
  void setProcessEvents(const ProcessEventsHook* hook) { processEvents_ = hook; }
  const ProcessEventsHook* processEvents() const { return processEvents_; }
  void pumpEvents() const {
    if (processEvents_ != nullptr && *processEvents_) (*processEvents_)();
  }

 private:
  // Builds the lookup index when the list changed since; false when the list breaks the rules
  // (a caller's node list with its own levels), in which case lookups walk the list instead.
  bool index() const;

  // The children of one node (or of the top level) by name: an open-addressing table of first
  // children, built once lookups there have hopped enough.
  struct ChildSlot {
    uint32_t hash = 0;   // high half of the name's hash
    int32_t index = -1;  // 0-based node index; -1: empty
  };
  struct ChildTable {
    std::vector<ChildSlot> slots;
  };
  // A node's count of hops once its child table is built.
  static constexpr int64_t kTableBuilt = -1;
  static uint64_t nameHash(std::string_view name);
  void buildChildTable(int32_t parent, ChildTable& table) const;
  int32_t findInTable(const ChildTable& table, std::string_view name) const;

  std::vector<NodeRecord> nodes_;
  std::string texts_;  // the text store
  std::size_t editedBytes_ = 0;  // stored by edits since the last tidying, clearing or load
  int32_t topLevelCount_ = 0;
  const ProcessEventsHook* processEvents_ = nullptr;
  // Lookup index: the end (0-based) of each node's subtree, and the child tables built since.
  mutable std::vector<int32_t> subtreeEnds_;
  mutable std::unordered_map<int32_t, ChildTable> childTables_;
  // Per node (1-based, 0 for the top level): the siblings that lookups among its children have
  // looked at, or kTableBuilt.
  mutable std::vector<int64_t> hops_;
  mutable bool indexValid_ = false;
  mutable bool indexUsable_ = false;
};

template <typename Stop>
int32_t NodeStore::walkLevel(int32_t level, int32_t start, Stop stop) const {
  const auto n = static_cast<int64_t>(nodes_.size());
  for (int64_t p = start < 0 ? 0 : start; p < n;) {
    pumpEvents();
    const NodeRecord& r = nodes_[static_cast<std::size_t>(p)];
    if (r.level == level) {
      if (stop(static_cast<int32_t>(p + 1))) return static_cast<int32_t>(p + 1);
      ++p;
    } else if (r.level < level) {
      return -1;
    } else {
      // (A negative count from a caller's list must not stall the walk.)
      p += 1 + (r.childCount > 0 ? r.childCount : 0);
    }
  }
  return -1;
}

// The store behind a tree, for the library's own code.
struct TreeAccess {
  static NodeStore& store(JsonNodeTree& tree) { return *tree.store_; }
  static const NodeStore& store(const JsonNodeTree& tree) { return *tree.store_; }
};

// A copy of the record at a valid index (tests compare whole records).
inline JsonNode nodeAt(const JsonNodeTree& tree, int32_t index) {
  return TreeAccess::store(tree).node(index);
}

// The value of a node without copying it; empty when out of range. Valid until the tree changes.
inline std::string_view valueView(const JsonNodeTree& tree, int32_t node) {
  const NodeStore& store = TreeAccess::store(tree);
  return store.valid(node) ? store.view(store.rec(node).value) : std::string_view();
}

}  // namespace vellox::detail
