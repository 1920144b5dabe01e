/*
 * Loads text into the document's node tree and answers path queries over it. Load first tries the
 * one-pass loader and, when that declines, cuts the text with the scanner: addValue, addMembers
 * and addElements call one another to append every node at the end of the list under the root node
 * 1. Queries split a path with the scanner and look up segment i at level i+1 with FindByName,
 * starting from node 1 or from a given node. The store and the scanner both hold a pointer to this
 * document's processEvents_, so every constructor and assignment must rewire them.
 */
#include "json/json_document.h"

#include "json/detail/json_direct_load.h"
#include "json/detail/node_store.h"
#include "json/detail/scanner_internal.h"
#include "pattern/cleanup.h"

namespace vellox {

namespace {

// Cutting level by level stores each level's values again, so deeply nested text stores many
// times its own size. A load stops once it has stored this much, keeping the nodes made so far
// as for truncated text, so that hostile text cannot exhaust the memory.
constexpr std::size_t kMaxLoadedText = std::size_t{1} << 32;

}  // namespace

// The store and scanner keep the address of processEvents_, so a new document has to hand them its
// own.
JsonDocument::JsonDocument() { wireHooks(); }

// The copied store and scanner still point at the other document's hook until wireHooks runs in
// the body.
JsonDocument::JsonDocument(const JsonDocument& other)
    : standardPaths_(other.standardPaths_),
      tree_(other.tree_),
      scanner_(other.scanner_),
      processEvents_(other.processEvents_) {
  wireHooks();
}

// Assignment also rewires, so the hooks never point at `other`, whose lifetime may be shorter.
JsonDocument& JsonDocument::operator=(const JsonDocument& other) {
  standardPaths_ = other.standardPaths_;
  tree_ = other.tree_;
  scanner_ = other.scanner_;
  processEvents_ = other.processEvents_;
  wireHooks();
  return *this;
}

// Only an address is handed over, so a later setProcessEvents takes effect without rewiring.
void JsonDocument::wireHooks() {
  detail::TreeAccess::store(tree_).setProcessEvents(&processEvents_);
  detail::setProcessEvents(scanner_, &processEvents_);
}

void JsonDocument::setProcessEvents(ProcessEventsHook hook) { processEvents_ = std::move(hook); }

void JsonDocument::Load(const Text& json, int32_t standardPaths) {
  // Normalized to 0 or 1 because element names subtract it from a 1-based index, so the first
  // element is "[0]" with standard paths and "[1]" without.
  standardPaths_ = standardPaths != 0 ? 1 : 0;
  tree_.Clear();
  // A declined direct load leaves the tree empty, so the cutting below starts from a clean list.
  if (detail::loadDirect(json, standardPaths_, tree_, processEvents_)) return;
  // Cut level by level.
  std::vector<JsonMember> members;
  std::vector<Text> elements;
  int32_t kind = kJsonScalar;
  scanner_.SplitTop(json, &members, &elements, &kind);
  detail::NodeStore& store = detail::TreeAccess::store(tree_);
  // Any text that is not an array, scalars included, gets an object root filled from the members
  // SplitTop found.
  if (kind == kJsonArray) {
    const int32_t root = store.appendToLastSubtree(0, "JSON", kJsonArray, json);
    addElements(std::move(elements), root);
  } else {
    const int32_t root = store.appendToLastSubtree(0, "JSON", kJsonObject, json);
    addMembers(std::move(members), root);
  }
}

// One member or element: split it first when it is an object or array (so the sub-list is
// complete before the scanner is reused), then add its node and its children. Every node is
// added while its parent's subtree is the tail of the list, so it is appended at the end.
bool JsonDocument::addValue(int32_t parent, Text name, Text value) {
  detail::NodeStore& store = detail::TreeAccess::store(tree_);
  // On going over the cap this returns false, and every caller stops at the first false, so the
  // nodes made so far stay as for truncated text.
  if (store.storedBytes() + name.size() + value.size() > kMaxLoadedText) return false;
  const JsonKind kind = JsonScanner::KindOf(value);
  // At the deepest level a container is not split: it becomes one node holding its raw text and no
  // children.
  const bool descend = kind != kJsonScalar && tree_.GetLevel(parent) + 1 < kMaxJsonDepth;
  if (kind == kJsonObject && descend) {
    std::vector<JsonMember> members;
    // The value is a trimmed piece of the scanner's own compacted text.
    detail::setCompactedPiece(scanner_, value);
    scanner_.SplitObject({}, false, members);
    const int32_t node = store.appendToLastSubtree(parent, name, kJsonObject, value);
    return addMembers(std::move(members), node);
  }
  if (kind == kJsonArray && descend) {
    std::vector<Text> elements;
    detail::setCompactedPiece(scanner_, value);
    scanner_.SplitArray({}, false, elements);
    const int32_t node = store.appendToLastSubtree(parent, name, kJsonArray, value);
    return addElements(std::move(elements), node);
  }
  store.appendToLastSubtree(parent, name, kind, value);
  return true;
}

void JsonDocument::AddObjectMembers(const std::vector<JsonMember>& members, int32_t parent) {
  addMembers(std::vector<JsonMember>(members), parent);
}

void JsonDocument::AddArrayElements(const std::vector<Text>& elements, int32_t parent) {
  addElements(std::vector<Text>(elements), parent);
}

bool JsonDocument::addMembers(std::vector<JsonMember>&& members, int32_t parent) {
  for (JsonMember& member : members) {
    if (!addValue(parent, std::move(member.key), std::move(member.value))) return false;
    if (processEvents_) processEvents_();
  }
  return true;
}

bool JsonDocument::addElements(std::vector<Text>&& elements, int32_t parent) {
  // With standardPaths_ 1, i = 3 yields the name "[2]".
  for (std::size_t i = 1; i <= elements.size(); ++i) {
    if (!addValue(parent, "[" + intToText(static_cast<int64_t>(i) - standardPaths_) + "]",
                  std::move(elements[i - 1]))) {
      return false;
    }
  }
  return true;
}

Text JsonDocument::GetText(const Text& rawPath, int32_t fromNode) {
  const Text path = standardPaths_ == 1 ? JsonScanner::NormalizePath(rawPath, 1) : rawPath;
  // An empty path, or one that splits into no segments, yields the compacted value of the whole
  // document.
  if (path.empty()) return JsonScanner::Compact(tree_.GetValue(1));
  const int32_t count = scanner_.SplitPath(path);
  if (count == 0) return JsonScanner::Compact(tree_.GetValue(1));
  const std::vector<Text>& segments = detail::pathSegments(scanner_);
  int32_t pos = 1;
  int32_t skip = 0;
  // From a node at level L, segments before the L-th are skipped, and segment L is searched at
  // level L+1 after that node.
  if (fromNode >= 1) {
    pos = fromNode;
    skip = tree_.GetLevel(fromNode);
  }
  for (int32_t i = 1; i <= count; ++i) {
    if (skip != 0 && i < skip) continue;
    pos = tree_.FindByName(i + 1, segments[static_cast<std::size_t>(i - 1)], pos);
    if (pos == -1) return {};
  }
  // When every segment was skipped, pos is still fromNode, and the result is empty rather than
  // fromNode's own value.
  if (fromNode >= 1 && pos == fromNode) return {};
  return CleanValue(detail::valueView(tree_, pos));
}

std::optional<std::vector<Text>> JsonDocument::SplitRelativePath(const Text& path) {
  // nullopt tells the caller this path cannot be handled here: standard paths, or paths holding
  // either kind of quote.
  if (standardPaths_ == 1 || path.find_first_of("\"'") != Text::npos) return std::nullopt;
  // Written after a dot, even the empty path is a segment (an empty name).
  if (path.empty()) return std::vector<Text>{Text()};
  const int32_t count = scanner_.SplitPath(path);
  const std::vector<Text>& segments = detail::pathSegments(scanner_);
  return std::vector<Text>(segments.begin(), segments.begin() + count);
}

int32_t JsonDocument::FindBelow(int32_t node, const std::vector<Text>& segments) const {
  // A level below 1 means the node does not exist; segment i is searched at level level+1+i, each
  // after the node the previous segment found.
  const int32_t level = tree_.GetLevel(node);
  if (level < 1) return -1;
  for (std::size_t i = 0; i < segments.size() && node != -1; ++i) {
    node = tree_.FindByName(level + 1 + static_cast<int32_t>(i), segments[i], node);
  }
  return node;
}

Text JsonDocument::GetTextBelow(int32_t node, const std::vector<Text>& segments) const {
  const int32_t found = FindBelow(node, segments);
  return found == -1 ? Text() : CleanValue(detail::valueView(tree_, found));
}

int32_t JsonDocument::GetMemberCount(const Text& path, int32_t* node) {
  // For an empty path the root's child count is returned and *node is left untouched.
  const int32_t count = path.empty() ? 0 : scanner_.SplitPath(path);
  if (count == 0) return tree_.GetChildCount(1);
  const std::vector<Text>& segments = detail::pathSegments(scanner_);
  int32_t pos = 1;
  for (int32_t i = 1; i <= count; ++i) {
    pos = tree_.FindByName(i + 1, segments[static_cast<std::size_t>(i - 1)], pos);
    if (pos == -1) return 0;
  }
  if (node != nullptr) *node = pos;
  return tree_.GetChildCount(pos);
}

void JsonDocument::SetValue(const Text& rawPath, const Text& value, int32_t type) {
  const Text path = standardPaths_ == 1 ? JsonScanner::NormalizePath(rawPath, 1) : rawPath;
  const int32_t count = path.empty() ? 0 : scanner_.SplitPath(path);
  const std::vector<Text> segments = count == 0 ? std::vector<Text>() : detail::pathSegments(scanner_);
  int32_t node = 1;
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t found = tree_.FindByName(i + 1, segments[static_cast<std::size_t>(i - 1)], node);
    if (found != -1) {
      node = found;
      continue;
    }
    // From the first missing segment on, each remaining segment is inserted under the one before:
    // for a.b.c where only a exists, b goes under a and c under b.
    for (int32_t j = i; j <= count; ++j) {
      node = tree_.InsertNode(node, segments[static_cast<std::size_t>(j - 1)]);
    }
    break;
  }
  tree_.SetType(node, type);
  tree_.SetValue(node, value);
}

Text JsonDocument::Capitalize(const Text& text) {
  Text out = text;
  // charLength steps over multi-byte characters whole; only ASCII letters change, so "hELLO"
  // becomes "Hello".
  for (std::size_t p = 0; p < out.size();) {
    const std::size_t len = charLength(out, p);
    if (len == 1) {
      char& c = out[p];
      if (p == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (p != 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    p += len;
  }
  return out;
}

Text JsonDocument::CleanValue(std::string_view value) {
  // Quotes are stripped without a copy when possible; "''" is the protected form of an escaped
  // quote and is restored only when it occurs.
  const auto piece = stripQuotesInPlace(value);
  Text clean = piece ? Text(*piece) : JsonScanner::StripQuotes(value);
  if (clean.find("''") == Text::npos) return clean;
  return JsonScanner::RestoreEscapedQuotes(clean);
}

Text JsonDocument::GetNodePath(int32_t node) const {
  Text path;
  // Names are gathered from the node up to a child of the root, so the root's "JSON" is never
  // included, and names holding a dot are quoted: b under "a.x" gives "a.x" in quotes, then .b.
  for (int32_t parent = tree_.GetParent(node); parent > 0; parent = tree_.GetParent(node)) {
    Text name = tree_.GetName(node);
    if (findText(name, ".", 1, false) != -1) name = "\"" + name + "\"";
    path = path.empty() ? name : name + "." + path;
    node = parent;
  }
  return path;
}

}  // namespace vellox
