// JsonDocument: loads JSON text into a node tree and answers queries by dotted path.
//
// Values are never converted: numbers, true, false and null stay text, strings keep their quotes
// and escapes in the tree until a query cleans them. There is no validation and no error report:
// whatever the scanner can cut out becomes nodes, the rest is dropped, and unbalanced or
// truncated text gives a partial tree. Nesting deeper than kMaxJsonDepth levels (json_kind.h) is
// not descended into: such a node keeps its raw value but gets no children.
//
// Paths: segments separated by "."; an array element is "[1]", "[2]"... (or "[0]", "[1]"...
// when loaded with standardPaths, which also accepts the bracket form a[0].b); a segment in
// double quotes (or '' pairs) may contain dots; names compare as exact bytes. The empty path is
// the whole document.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "json/json_node_tree.h"
#include "json/json_scanner.h"

namespace vellox {

class JsonDocument {
 public:
  JsonDocument();
  JsonDocument(const JsonDocument& other);
  JsonDocument& operator=(const JsonDocument& other);

  // Replaces the tree with the nodes of `json`; the root (index 1) is named "JSON" and holds the
  // text exactly as given.
  void Load(const Text& json, int32_t standardPaths = 0);
  // Steps of Load: add the members or elements below `parent` (recursively).
  void AddObjectMembers(const std::vector<JsonMember>& members, int32_t parent);
  void AddArrayElements(const std::vector<Text>& elements, int32_t parent);

  // An independent copy of the node tree.
  JsonNodeTree GetNodeTree() const { return tree_; }
  // The node tree itself, to read.
  const JsonNodeTree& tree() const { return tree_; }

  // The cleaned value at `path` ("" when no node is there). With fromNode >= 1 the path is still
  // written from the root, but its first level(fromNode) - 1 segments are taken as leading to
  // fromNode and the search continues below it.
  Text GetText(const Text& path, int32_t fromNode = 0);
  // A path split once, to be read below many nodes with FindBelow and GetTextBelow: the segments
  // GetText would look up for it. Only a path without quotes splits the same on its own as after
  // other segments, so a path with quotes (or any path of a document loaded with standard paths,
  // which are rewritten as a whole) gives nullopt.
  std::optional<std::vector<Text>> SplitRelativePath(const Text& path);
  // The node that `segments` lead to from `node`, one level per segment, as GetText descends;
  // -1 when there is none.
  int32_t FindBelow(int32_t node, const std::vector<Text>& segments) const;
  // The cleaned value of FindBelow's node: what GetText gives for a path whose first segments
  // lead to `node`, followed by `segments`. "" when no node is there.
  Text GetTextBelow(int32_t node, const std::vector<Text>& segments) const;
  // Number of members or elements under the node at `path` (written in the dotted form); 0 when
  // no node is there. `node` receives the node's index when found.
  int32_t GetMemberCount(const Text& path, int32_t* node = nullptr);
  // A string's quotes and edge blanks removed, escaped quotes restored; other values as they are.
  static Text CleanValue(std::string_view value);
  // The path of a node, as GetText takes it back.
  Text GetNodePath(int32_t node) const;

  // Finds the node at `path`, creating the missing nodes (scalars with an empty value), then
  // sets its type and value. The values of its ancestors are not rewritten. The empty path is
  // the root.
  void SetValue(const Text& path, const Text& value, int32_t type);
  // First byte upper-cased, the rest lower-cased; only single-byte ASCII letters change.
  static Text Capitalize(const Text& text);
  // The node tree itself, to edit with the tree's operations.
  JsonNodeTree& editableTree() { return tree_; }

  // 1 when the last Load asked for standard paths, else 0.
  int32_t standardPaths() const { return standardPaths_; }

  // Host hook called inside long loops (to keep a window responsive); empty by default.
  void setProcessEvents(ProcessEventsHook hook);

 private:
  // False once the load has stored as much text as it may: the load stops there.
  bool addValue(int32_t parent, Text name, Text value);
  bool addMembers(std::vector<JsonMember>&& members, int32_t parent);
  bool addElements(std::vector<Text>&& elements, int32_t parent);
  void wireHooks();

  int32_t standardPaths_ = 0;
  JsonNodeTree tree_;
  JsonScanner scanner_;
  ProcessEventsHook processEvents_;
};

}  // namespace vellox
