/*
 * Finds which of a set of axis-aligned boxes hold a point without testing them all. Building sorts
 * box indices into a binary tree: order_ is rearranged in place, each leaf owns a run of it, and
 * each inner node has two children and a box enclosing everything below. A search walks down from
 * node 0 and drops a subtree as soon as its enclosing box misses the point. The tree must be built
 * before it is searched, and the indices returned are positions in the vector given to build.
 */
#include "support/box_tree.hpp"

#include <algorithm>
#include <limits>

namespace zuno {

namespace {

constexpr int32_t kLeafSize = 8;

// Faces count as inside, and reach widens the box on both sides: with bounds 0 to 1 and reach 0.1,
// a coordinate of 1.05 is accepted. The negated test makes a NaN coordinate fail.
bool contains(const AxisBox& b, const double (&p)[3], double reach) {
    for (int c = 0; c < 3; ++c)
        if (!(p[c] >= b.lo[c] - reach && p[c] <= b.hi[c] + reach)) return false;
    return true;
}

} // namespace

void BoxTree::build(std::vector<AxisBox> boxes) {
    boxes_ = std::move(boxes);
    order_.clear();
    nodes_.clear();
    // Boxes with a bound that is not a number hold no point: left out.
    std::vector<double> centre(3 * boxes_.size());
    for (std::size_t k = 0; k < boxes_.size(); ++k) {
        const AxisBox& b = boxes_[k];
        bool usable = true;
        for (int c = 0; c < 3; ++c) {
            // A NaN bound fails this comparison, and so does an inverted box with lo above hi.
            usable = usable && b.lo[c] <= b.hi[c];
            // Halves first: the sum of two huge bounds must not overflow.
            centre[3 * k + c] = 0.5 * b.lo[c] + 0.5 * b.hi[c];
        }
        if (usable) order_.push_back(static_cast<int32_t>(k));
    }
    if (order_.empty()) return;
    // An estimate, not a limit: 36 boxes split into 8 leaves and 15 nodes, while this reserves 11.
    // The vector may therefore grow during the recursion, which is why build_node reaches its node
    // by id and holds no reference across the child calls.
    nodes_.reserve(2 * order_.size() / kLeafSize + 2);
    build_node(0, static_cast<int32_t>(order_.size()), centre);
}

int32_t BoxTree::build_node(int32_t first, int32_t count, std::vector<double>& centre) {
    const int32_t id = static_cast<int32_t>(nodes_.size());
    nodes_.push_back(Node{});
    // Starts as an empty box, lows at +infinity and highs at -infinity, so the first box merged
    // replaces every bound.
    AxisBox u{{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
               std::numeric_limits<double>::infinity()},
              {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
               -std::numeric_limits<double>::infinity()}};
    double clo[3] = {u.lo[0], u.lo[1], u.lo[2]}, chi[3] = {u.hi[0], u.hi[1], u.hi[2]};
    for (int32_t i = first; i < first + count; ++i) {
        const int32_t k = order_[static_cast<std::size_t>(i)];
        const AxisBox& b = boxes_[static_cast<std::size_t>(k)];
        for (int c = 0; c < 3; ++c) {
            u.lo[c] = std::min(u.lo[c], b.lo[c]);
            u.hi[c] = std::max(u.hi[c], b.hi[c]);
            clo[c] = std::min(clo[c], centre[3 * static_cast<std::size_t>(k) + c]);
            chi[c] = std::max(chi[c], centre[3 * static_cast<std::size_t>(k) + c]);
        }
    }
    nodes_[static_cast<std::size_t>(id)].box = u;
    if (count <= kLeafSize) {
        nodes_[static_cast<std::size_t>(id)].first = first;
        nodes_[static_cast<std::size_t>(id)].count = count;
        return id;
    }
    // Split at the median centre along the widest spread of the centres: the
    // depth stays below log2 of the number of boxes.
    int axis = 0;
    for (int c = 1; c < 3; ++c)
        if (chi[c] - clo[c] > chi[axis] - clo[axis]) axis = c;
    const int32_t half = count / 2;
    auto begin = order_.begin() + first;
    // Splitting by count rather than by position halves even boxes with identical centres, so the
    // recursion always ends: 20 gives 10 and 10, then four leaves of 5. Breaking ties by index
    // makes the two halves independent of the incoming order.
    std::nth_element(begin, begin + half, begin + count, [&](int32_t a, int32_t b) {
        const double ca = centre[3 * static_cast<std::size_t>(a) + axis];
        const double cb = centre[3 * static_cast<std::size_t>(b) + axis];
        return ca < cb || (ca == cb && a < b);
    });
    const int32_t left = build_node(first, half, centre);
    const int32_t right = build_node(first + half, count - half, centre);
    // A count of 0 marks an inner node, whose first is then the id of the left child instead of a
    // position in order_.
    nodes_[static_cast<std::size_t>(id)].first = left;
    nodes_[static_cast<std::size_t>(id)].right = right;
    nodes_[static_cast<std::size_t>(id)].count = 0;
    return id;
}

void BoxTree::find(const double (&p)[3], std::vector<int32_t>& out, double reach) const {
    out.clear();
    if (nodes_.empty()) return;
    // The depth stays below 32 (median splits of at most 2^31 boxes).
    int32_t todo[64];
    int32_t top = 0;
    todo[top++] = 0;
    while (top > 0) {
        const Node& n = nodes_[static_cast<std::size_t>(todo[--top])];
        // The same reach is applied to the enclosing box as to the boxes inside, so a dropped
        // subtree cannot contain a hit.
        if (!contains(n.box, p, reach)) continue;
        if (n.count > 0) {
            for (int32_t i = n.first; i < n.first + n.count; ++i) {
                const int32_t k = order_[static_cast<std::size_t>(i)];
                if (contains(boxes_[static_cast<std::size_t>(k)], p, reach)) out.push_back(k);
            }
            continue;
        }
        todo[top++] = n.first;
        todo[top++] = n.right;
    }
    // Leaves are visited in tree order; sorting returns ascending indices whatever the shape of
    // the tree. Each box sits in one leaf, so no index appears twice.
    std::sort(out.begin(), out.end());
}

} // namespace zuno
