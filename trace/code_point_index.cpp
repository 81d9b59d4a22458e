/*
 * Turns edits counted in code points into byte ranges of the UTF-8 document. A treap keeps the
 * document, in order, as runs of code points of equal byte width, and each node carries the code
 * point and byte totals of its subtree. replace cuts out the edited stretch, reads the byte totals
 * of the pieces, and merges the new text's runs into the gap. Nodes are named by index, and index
 * 0 is the empty tree, whose totals are read untested and so must stay zero.
 */
#include "trace/code_point_index.hpp"

namespace chunkreplay {

namespace {

// The byte width of the UTF-8 sequence that starts with `lead`.
std::uint32_t sequenceWidth(unsigned char lead) noexcept {
    // Expects the first byte of a sequence: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. A
    // continuation byte would give 2 as well, so buildRuns steps by whole sequences.
    if (lead < 0x80U) {
        return 1;
    }
    if (lead < 0xE0U) {
        return 2;
    }
    return lead < 0xF0U ? 3 : 4;
}

}  // namespace

std::int64_t CodePointIndex::codePoints() const noexcept { return nodes_[root_].totalCount; }

std::int64_t CodePointIndex::bytes() const noexcept { return nodes_[root_].totalBytes; }

CodePointIndex::NodeId CodePointIndex::makeNode(std::uint32_t width, std::int64_t count) {
    // splitmix64: any fixed sequence works, the treap's balance does not
    // depend on the edits.
    seed_ += 0x9e3779b97f4a7c15U;
    std::uint64_t mixed = seed_;
    mixed = (mixed ^ (mixed >> 30U)) * 0xbf58476d1ce4e5b9U;
    mixed = (mixed ^ (mixed >> 27U)) * 0x94d049bb133111ebU;
    mixed ^= mixed >> 31U;
    const Node node{0, 0, static_cast<std::uint32_t>(mixed), width, count, count,
                    count * static_cast<std::int64_t>(width)};
    // Slots freed by release are used again before the vector grows. Growth can move the nodes, so
    // no reference to a node may be held across a call.
    if (!free_.empty()) {
        const NodeId id = free_.back();
        free_.pop_back();
        nodes_[id] = node;
        return id;
    }
    nodes_.push_back(node);
    return static_cast<NodeId>(nodes_.size() - 1);
}

void CodePointIndex::update(NodeId id) noexcept {
    Node& node = nodes_[id];
    node.totalCount = nodes_[node.left].totalCount + node.count + nodes_[node.right].totalCount;
    node.totalBytes = nodes_[node.left].totalBytes + node.count * static_cast<std::int64_t>(node.width) +
                      nodes_[node.right].totalBytes;
}

// Recursion depth is the treap's depth, logarithmic in the number of runs.
CodePointIndex::Halves CodePointIndex::split(NodeId tree, std::int64_t position) {
    if (tree == 0) {
        return {0, 0};
    }
    const std::int64_t leftCount = nodes_[nodes_[tree].left].totalCount;
    // A cut exactly between two runs goes down to an empty tree, so no run of zero code points is
    // made.
    if (position <= leftCount) {
        const Halves halves = split(nodes_[tree].left, position);
        nodes_[tree].left = halves.right;
        update(tree);
        return {halves.left, tree};
    }
    const std::int64_t runEnd = leftCount + nodes_[tree].count;
    if (position >= runEnd) {
        const Halves halves = split(nodes_[tree].right, position - runEnd);
        nodes_[tree].right = halves.left;
        update(tree);
        return {tree, halves.right};
    }
    // The cut falls inside this node's run: it keeps the front part, and the
    // rest becomes a node of its own in front of the right subtree.
    const std::int64_t kept = position - leftCount;
    // With 2 code points to the left, cutting a run of 4 at position 5 keeps 3 here and moves 1 to
    // the new node.
    const NodeId rest = makeNode(nodes_[tree].width, nodes_[tree].count - kept);
    const NodeId right = nodes_[tree].right;
    nodes_[tree].count = kept;
    nodes_[tree].right = 0;
    update(tree);
    return {tree, merge(rest, right)};
}

CodePointIndex::NodeId CodePointIndex::merge(NodeId left, NodeId right) {
    if (left == 0) {
        return right;
    }
    if (right == 0) {
        return left;
    }
    // Everything in left stays before everything in right; the priorities decide just which root
    // ends on top.
    if (nodes_[left].priority >= nodes_[right].priority) {
        nodes_[left].right = merge(nodes_[left].right, right);
        update(left);
        return left;
    }
    nodes_[right].left = merge(left, nodes_[right].left);
    update(right);
    return right;
}

void CodePointIndex::release(NodeId tree) {
    std::vector<NodeId> pending;
    if (tree != 0) {
        pending.push_back(tree);
    }
    while (!pending.empty()) {
        const NodeId id = pending.back();
        pending.pop_back();
        if (nodes_[id].left != 0) {
            pending.push_back(nodes_[id].left);
        }
        if (nodes_[id].right != 0) {
            pending.push_back(nodes_[id].right);
        }
        free_.push_back(id);
    }
}

CodePointIndex::NodeId CodePointIndex::buildRuns(std::string_view text) {
    NodeId tree = 0;
    std::size_t index = 0;
    while (index < text.size()) {
        const std::uint32_t width = sequenceWidth(static_cast<unsigned char>(text[index]));
        std::int64_t count = 0;
        while (index < text.size() && sequenceWidth(static_cast<unsigned char>(text[index])) == width) {
            // For "abé" the first run is width 1, count 2, and the second is width 2, count 1.
            index += width;
            ++count;
        }
        tree = merge(tree, makeNode(width, count));
    }
    return tree;
}

CodePointIndex::ByteRange CodePointIndex::replace(std::int64_t position, std::int64_t count, std::string_view text) {
    const Halves front = split(root_, position);
    const Halves middle = split(front.right, count);
    // Read before buildRuns, which may overwrite the released nodes. In "aéb", replacing one code
    // point at position 1 gives offset 1 and length 2.
    const ByteRange range{nodes_[front.left].totalBytes, nodes_[middle.left].totalBytes};
    release(middle.left);
    root_ = merge(merge(front.left, buildRuns(text)), middle.right);
    return range;
}

}  // namespace chunkreplay
