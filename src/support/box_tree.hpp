#pragma once
// A bounding-volume tree over axis-aligned boxes: which boxes contain a point,
// in a time that grows with the logarithm of the number of boxes and the
// number of boxes found, whatever the coordinates (one far box does not
// spread over a grid).
#include <cstdint>
#include <vector>

namespace zuno {

/// An axis-aligned box: lower and upper corner in global coordinates.
struct AxisBox {
    double lo[3];
    double hi[3];
};

class BoxTree {
public:
    /// Builds the tree over `boxes`; box k is found as index k (0-based). A box
    /// with a bound that is not a number is never found.
    void build(std::vector<AxisBox> boxes);
    /// Indices of the boxes that contain point `p` (faces included), ascending;
    /// with `reach` > 0, of the boxes that do once widened by `reach` on every
    /// side (every box within `reach` of the point, and some a little farther).
    void find(const double (&p)[3], std::vector<int32_t>& out, double reach = 0.0) const;
    /// Number of boxes in the tree.
    std::size_t size() const { return boxes_.size(); }

private:
    struct Node {
        AxisBox box;       ///< union of the boxes below
        int32_t first = 0; ///< leaves: first position in order_; inner nodes: left child
        int32_t count = 0; ///< leaves: number of boxes; inner nodes: 0
        int32_t right = 0; ///< inner nodes: right child
    };
    int32_t build_node(int32_t first, int32_t count, std::vector<double>& centre);

    std::vector<AxisBox> boxes_;
    std::vector<int32_t> order_;
    std::vector<Node> nodes_;
};

} // namespace zuno
