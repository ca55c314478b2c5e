// The bounding-volume tree finds exactly the boxes that a scan of every box
// finds, in ascending order, also with boxes of every size and a far one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "support/box_tree.hpp"

namespace {

std::vector<int32_t> scan(const std::vector<zuno::AxisBox>& boxes, const double (&p)[3], double reach = 0.0) {
    std::vector<int32_t> out;
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        bool in = true;
        for (int c = 0; c < 3; ++c) in = in && p[c] >= boxes[k].lo[c] - reach && p[c] <= boxes[k].hi[c] + reach;
        if (in) out.push_back(static_cast<int32_t>(k));
    }
    return out;
}

TEST(BoxTree, FindsWhatAScanFinds) {
    std::mt19937 gen(12345);
    std::uniform_real_distribution<double> pos(0.0, 10.0), size(0.01, 1.5);
    std::vector<zuno::AxisBox> boxes;
    for (int k = 0; k < 2000; ++k) {
        zuno::AxisBox b{};
        for (int c = 0; c < 3; ++c) {
            b.lo[c] = pos(gen);
            b.hi[c] = b.lo[c] + size(gen);
        }
        boxes.push_back(b);
    }
    // A box reaching a node 1e12 away, a point box, and one that holds nothing.
    boxes.push_back({{0.0, 0.0, 0.0}, {1e12, 1.0, 1.0}});
    boxes.push_back({{5.0, 5.0, 5.0}, {5.0, 5.0, 5.0}});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    boxes.push_back({{nan, 0.0, 0.0}, {nan, 10.0, 10.0}});
    zuno::BoxTree tree;
    tree.build(boxes);
    std::vector<int32_t> found;
    for (int q = 0; q < 1000; ++q) {
        const double p[3] = {pos(gen), pos(gen), pos(gen)};
        tree.find(p, found);
        EXPECT_EQ(found, scan(boxes, p)) << q;
    }
    const double corner[3] = {5.0, 5.0, 5.0};
    tree.find(corner, found);
    EXPECT_EQ(found, scan(boxes, corner));
    EXPECT_NE(std::find(found.begin(), found.end(), 2001), found.end());
    const double far[3] = {9e11, 0.5, 0.5};
    tree.find(far, found);
    EXPECT_EQ(found, std::vector<int32_t>{2000});
}

TEST(BoxTree, FindsTheBoxesWithinAReachOfThePoint) {
    // Unit cubes side by side along x with gaps of 1e-3: a point in a gap
    // lies in no box, and within a reach of 1e-3 of both its neighbours.
    std::vector<zuno::AxisBox> boxes;
    for (int k = 0; k < 100; ++k) boxes.push_back({{1.001 * k, 0.0, 0.0}, {1.001 * k + 1.0, 1.0, 1.0}});
    zuno::BoxTree tree;
    tree.build(boxes);
    std::vector<int32_t> found;
    for (int k = 1; k < 100; ++k) {
        const double gap[3] = {1.001 * k - 0.0005, 0.5, 1.0 + 2e-4};
        tree.find(gap, found);
        EXPECT_TRUE(found.empty()) << k;
        tree.find(gap, found, 1e-3);
        EXPECT_EQ(found, (std::vector<int32_t>{k - 1, k})) << k;
        EXPECT_EQ(found, scan(boxes, gap, 1e-3));
        tree.find(gap, found, 1e-4);
        EXPECT_TRUE(found.empty()) << k;
    }
    std::mt19937 gen(777);
    std::uniform_real_distribution<double> pos(-1.0, 101.0), reach(0.0, 0.01);
    for (int q = 0; q < 1000; ++q) {
        const double p[3] = {pos(gen), pos(gen) * 0.01, pos(gen) * 0.01};
        const double r = reach(gen);
        tree.find(p, found, r);
        EXPECT_EQ(found, scan(boxes, p, r)) << q;
    }
}

TEST(BoxTree, EmptyTreeFindsNothing) {
    zuno::BoxTree tree;
    tree.build({});
    std::vector<int32_t> found{7};
    const double p[3] = {0.0, 0.0, 0.0};
    tree.find(p, found);
    EXPECT_TRUE(found.empty());
}

} // namespace
