#include <chunkreplay/recording/code_point_index.hpp>

#include <random>

namespace chunkreplay {

namespace {

// The byte width of the UTF-8 sequence that starts with `lead`.
std::uint32_t sequenceWidth(unsigned char lead) noexcept {
    if (lead < 0x80U) {
        return 1;
    }
    if (lead < 0xE0U) {
        return 2;
    }
    return lead < 0xF0U ? 3 : 4;
}

std::uint64_t unpredictableSeed() {
    std::random_device device;
    return (std::uint64_t{device()} << 32U) ^ device();
}

}  // namespace

CodePointIndex::CodePointIndex() : state_(unpredictableSeed()) {}

std::int64_t CodePointIndex::codePoints() const noexcept { return nodes_[root_].totalCount; }

CodePointIndex::NodeId CodePointIndex::makeNode(std::uint32_t width, std::int64_t count) {
    // splitmix64 from the random seed.
    state_ += 0x9e3779b97f4a7c15U;
    std::uint64_t mixed = state_;
    mixed = (mixed ^ (mixed >> 30U)) * 0xbf58476d1ce4e5b9U;
    mixed = (mixed ^ (mixed >> 27U)) * 0x94d049bb133111ebU;
    mixed ^= mixed >> 31U;
    const Node node{0, 0, mixed, width, count, count, count * static_cast<std::int64_t>(width)};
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

CodePointIndex::NodeId& CodePointIndex::slot(Link link, NodeId& root) noexcept {
    if (link.node == 0) {
        return root;
    }
    return link.right ? nodes_[link.node].right : nodes_[link.node].left;
}

// Every node on the path had its children changed below it: fix the totals
// from the bottom up.
void CodePointIndex::updatePath() noexcept {
    while (!path_.empty()) {
        update(path_.back());
        path_.pop_back();
    }
}

// Walks down once, handing each node to the left or the right half; both
// halves are assembled top-down as the walk goes.
CodePointIndex::Halves CodePointIndex::split(NodeId tree, std::int64_t position) {
    Halves halves{0, 0};
    Link leftEnd{0, true};  // where the next node of the left half goes
    Link rightEnd{0, false};
    while (tree != 0) {
        path_.push_back(tree);
        const std::int64_t leftCount = nodes_[nodes_[tree].left].totalCount;
        const std::int64_t runEnd = leftCount + nodes_[tree].count;
        if (position <= leftCount) {
            slot(rightEnd, halves.right) = tree;
            rightEnd = {tree, false};
            tree = nodes_[tree].left;
        } else if (position >= runEnd) {
            slot(leftEnd, halves.left) = tree;
            leftEnd = {tree, true};
            position -= runEnd;
            tree = nodes_[tree].right;
        } else {
            // The cut falls inside this node's run: it keeps the front part,
            // and the rest becomes a node of its own in front of the right
            // subtree, which all goes to the right half.
            const std::int64_t kept = position - leftCount;
            const NodeId rest = makeNode(nodes_[tree].width, nodes_[tree].count - kept);
            const NodeId right = nodes_[tree].right;
            nodes_[tree].count = kept;
            nodes_[tree].right = 0;
            slot(leftEnd, halves.left) = tree;
            leftEnd = {tree, true};
            const NodeId restTree = merge(rest, right);  // uses path_ on its own and leaves it as it was
            slot(rightEnd, halves.right) = restTree;
            rightEnd = {0, false};
            break;
        }
    }
    if (tree == 0) {
        slot(leftEnd, halves.left) = 0;
        slot(rightEnd, halves.right) = 0;
    }
    updatePath();
    return halves;
}

CodePointIndex::NodeId CodePointIndex::merge(NodeId left, NodeId right) {
    const std::size_t base = path_.size();
    NodeId root = 0;
    Link end{0, false};
    while (left != 0 && right != 0) {
        if (nodes_[left].priority >= nodes_[right].priority) {
            slot(end, root) = left;
            path_.push_back(left);
            end = {left, true};
            left = nodes_[left].right;
        } else {
            slot(end, root) = right;
            path_.push_back(right);
            end = {right, false};
            right = nodes_[right].left;
        }
    }
    slot(end, root) = left != 0 ? left : right;
    while (path_.size() > base) {
        update(path_.back());
        path_.pop_back();
    }
    return root;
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
    const ByteRange range{nodes_[front.left].totalBytes, nodes_[middle.left].totalBytes};
    release(middle.left);
    root_ = merge(merge(front.left, buildRuns(text)), middle.right);
    return range;
}

std::int64_t CodePointIndex::codePointsBefore(std::int64_t offset) const noexcept {
    std::int64_t before = 0;
    NodeId tree = root_;
    while (tree != 0) {
        const Node& node = nodes_[tree];
        const Node& left = nodes_[node.left];
        if (offset <= left.totalBytes) {
            tree = node.left;
            continue;
        }
        offset -= left.totalBytes;
        before += left.totalCount;
        const std::int64_t runBytes = node.count * static_cast<std::int64_t>(node.width);
        if (offset <= runBytes) {
            return before + offset / static_cast<std::int64_t>(node.width);
        }
        offset -= runBytes;
        before += node.count;
        tree = node.right;
    }
    return before;
}

}  // namespace chunkreplay
