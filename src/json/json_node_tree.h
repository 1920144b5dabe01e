// JsonNodeTree: the flat, pre-ordered node list of a loaded document, and its editing.
//
// Every node is followed by all of its descendants, then by its next sibling; a node's children
// are the nodes one level deeper inside its subtree, numbered 1, 2... by `ordinal`, and their
// number is its `childCount`. Nodes are addressed by their 1-based index; index 0 (or an omitted
// parent) means the top level, and -1 means "not found" in every result. Accessors never fail:
// an index outside 1..count gives -1, "" or false. Every edit restores these rules before it
// returns, except an insertion of a caller's node list that keeps the list's own levels.
//
// A tree is used by one thread at a time (lookups keep a cache). Copies are independent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "json/json_kind.h"
#include "text/text.h"

namespace vellox {

struct JsonNode {
  Text name;                   // member key, "[n]" for an array element, "JSON" for the root
  int32_t type = kJsonScalar;  // a JsonKind
  Text value;                  // the raw JSON text of the value
  int32_t level = 0;           // 1 for a top-level node
  int32_t childCount = 0;      // direct children
  int32_t ordinal = 0;         // 1-based position among its siblings
  bool operator==(const JsonNode&) const = default;
};

using JsonNodeList = std::vector<JsonNode>;

namespace detail {
class NodeStore;
struct TreeAccess;
}  // namespace detail

class JsonNodeTree {
 public:
  JsonNodeTree();
  ~JsonNodeTree();
  JsonNodeTree(const JsonNodeTree& other);
  JsonNodeTree& operator=(const JsonNodeTree& other);

  // Removes every node.
  void Clear();

  // Inserts one node (name, type, value) or, when `list` is given, its records as consecutive
  // siblings under `parent` (the top level when parent is not a node). With `position` between 1
  // and the number of current children the records go before the position-th child and the
  // later siblings are renumbered; otherwise they are appended. A single node gets the level of
  // its place; a list gets it only with `relevel`. Returns the insertion index (for an append at
  // the top level, the new node count).
  int32_t InsertNode(int32_t parent = 0, const Text& name = {}, int32_t type = kJsonScalar,
                     const Text& value = {}, int32_t position = 0,
                     const JsonNodeList* list = nullptr, bool relevel = false);
  // Sets every record's level to `level` (level + delta with a non-zero delta); returns the size.
  static int32_t SetLevels(JsonNodeList& list, int32_t level, int32_t delta = 0);
  // Renumbers the children of `parent` (the top level for parent <= 0) from fromOrdinal on and
  // sets its child count (or the top-level count) to their number.
  void RenumberChildren(int32_t parent, int32_t fromOrdinal);
  // The indices of the nodes of `level` after `start` without leaving its parent: started at a
  // node, its children.
  void ListAtLevel(int32_t level, std::vector<int32_t>& positions, int32_t start = 0) const;
  // Index of the n-th node of `level` after `start` without leaving its parent; -1 when none.
  int32_t FindNthAtLevel(int32_t level, int32_t n, int32_t start = 0) const;
  // Index of the parent; 0 for a top-level node; -1 when out of range or not found.
  int32_t GetParent(int32_t node) const;
  // As GetParent. For an index outside the list `level` is taken as its level (without a level
  // the index is out of range: -1): level 1 gives 0, otherwise the walk starts one position
  // before the index and gives 0 when it reaches index 0, -1 when it leaves the list.
  int32_t GetParentAtLevel(int32_t node, std::optional<int32_t> level = std::nullopt) const;
  // Removes the node and its descendants; with keepChildren (and a previous sibling) only the
  // node, its children becoming the previous sibling's last children. False when out of range.
  bool RemoveNode(int32_t node, bool keepChildren = false);
  // Replace one field of a node; false when out of range.
  bool SetName(int32_t node, const Text& name);
  bool SetType(int32_t node, int32_t type);
  bool SetValue(int32_t node, const Text& value);
  // Copies of all records in order; returns their number.
  int32_t GetNodes(JsonNodeList& out) const;

  // Index of the first node after the subtree of `node`; -1 when the subtree runs to the end.
  int32_t FindSubtreeEnd(int32_t node) const;
  // First node of `level` named `name` (exact bytes) after index `start`, without leaving the
  // parent of that stretch; -1 when none.
  int32_t FindByName(int32_t level, const Text& name, int32_t start = 0) const;
  int32_t GetNodeCount() const;
  // Fields of one node: -1, "" or false when out of range.
  int32_t GetLevel(int32_t node) const;
  int32_t GetChildCount(int32_t node) const;
  bool HasChildren(int32_t node) const;
  Text GetName(int32_t node) const;
  int32_t GetType(int32_t node) const;
  Text GetValue(int32_t node) const;
  // Number of top-level nodes.
  int32_t topLevelCount() const;

 private:
  friend struct detail::TreeAccess;
  std::unique_ptr<detail::NodeStore> store_;  // never null
};

}  // namespace vellox
