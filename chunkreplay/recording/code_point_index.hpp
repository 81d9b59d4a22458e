#pragma once
// The document of a recording as seen by the code-point positions of the public
// format: for each code point only its width in UTF-8 bytes. An implicit treap
// of runs of equal width turns a code-point position into a byte offset and
// applies an edit in expected logarithmic time, so long recordings convert in
// O(edits log edits) instead of rescanning the document for every edit.
//
// The treap's priorities come from a generator seeded from the system's
// random source when the index is made, so no order of edits chosen in a
// recording can line them up into a chain; split and merge are loops, so even
// an unlucky shape costs time, never stack.

#include <cstdint>
#include <string_view>
#include <vector>

namespace chunkreplay {

class CodePointIndex {
public:
    struct ByteRange {
        std::int64_t offset;
        std::int64_t length;
    };

    CodePointIndex();

    [[nodiscard]] std::int64_t codePoints() const noexcept;

    // Replaces `count` code points from `position` on by `text` (valid UTF-8)
    // and returns where the replaced code points lay in bytes. Requires
    // 0 <= position, 0 <= count and position + count <= codePoints().
    ByteRange replace(std::int64_t position, std::int64_t count, std::string_view text);

    // The code points that lie before byte `offset`, the inverse of the
    // offsets replace() gives: a walk down the tree, never a scan. Requires
    // an offset at a code point's first byte or at the end.
    [[nodiscard]] std::int64_t codePointsBefore(std::int64_t offset) const noexcept;

private:
    using NodeId = std::uint32_t;  // 0: no node
    struct Node {
        NodeId left;
        NodeId right;
        std::uint64_t priority;
        std::uint32_t width;      // bytes per code point in this run
        std::int64_t count;       // code points in this run
        std::int64_t totalCount;  // code points in the subtree
        std::int64_t totalBytes;  // bytes in the subtree
    };
    struct Halves {
        NodeId left;
        NodeId right;
    };
    // Where the next node of a tree being assembled goes: the root, or a
    // child of `node`. An index rather than a pointer, because making a node
    // may move the node vector.
    struct Link {
        NodeId node;  // 0: the root being assembled
        bool right;
    };

    NodeId makeNode(std::uint32_t width, std::int64_t count);
    void update(NodeId id) noexcept;
    NodeId& slot(Link link, NodeId& root) noexcept;
    void updatePath() noexcept;
    Halves split(NodeId tree, std::int64_t position);
    NodeId merge(NodeId left, NodeId right);
    void release(NodeId tree);
    NodeId buildRuns(std::string_view text);

    std::vector<Node> nodes_{Node{}};  // node 0 is the empty tree
    std::vector<NodeId> free_;
    std::vector<NodeId> path_;  // nodes whose totals a split or merge changed, top first
    NodeId root_ = 0;
    std::uint64_t state_;
};

}  // namespace chunkreplay
