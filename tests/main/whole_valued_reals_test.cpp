// The whole numbers that model files have long written as reals (the orders
// of the nodes, the ids of the laminas and versors, the numbers of the mesh
// nodes and probe points) run the same model whichever way they are written:
// as integers, or as reals of whole value in every form a real takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "main/run_case.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::CaseRun;
using zuno::test::Edit;

using zuno::test::result_files;

/// Node `k` of the bundled Taylor beam (at y = (k - 1) / 10) with `order` for its order.
Edit node_order(int k, const std::string& order) {
    const std::string y = "0." + std::to_string(k - 1);
    const std::string id = std::to_string(k) + (k < 10 ? "      " : "     ");
    return {"NODES.dat", id + "0.0     " + y + "     0.0   TE   2\n",
            id + "0.0     " + y + "     0.0   TE   " + order + "\n"};
}

TEST(WholeValuedReals, RunTheModelOfTheirIntegers) {
    const CaseRun plain("beam_taylor", {});
    const CaseRun reals("beam_taylor", {node_order(1, "2.0"),
                                        node_order(2, "2."),
                                        node_order(3, "+2.0"),
                                        node_order(4, "2E0"),
                                        node_order(5, "2d0"),
                                        node_order(6, "0.2e1"),
                                        node_order(7, "20D-1"),
                                        node_order(8, "2.000"),
                                        node_order(9, "200E-2"),
                                        node_order(10, "2.0E+00"),
                                        {"LAMINATION.dat", "LAM0 1 1", "LAM0 1.0 1E0"},
                                        {"VERSORS.dat", "VERSOR 1 ", "VERSOR 1.0 "},
                                        {"POSTPROCESSING.dat", "PNT  1 ", "PNT  1.0 "},
                                        {"EXP_MESH_01.dat", "\n1  -0.05", "\n1.0  -0.05"},
                                        {"EXP_MESH_01.dat", "\n2   0.05", "\n2e0   0.05"},
                                        {"EXP_MESH_01.dat", "\n3   0.05", "\n+3.   0.05"},
                                        {"EXP_MESH_01.dat", "\n4  -0.05", "\n0.4D1  -0.05"}});
    ASSERT_EQ(reals.missing(), "") << "stale case";
    ASSERT_EQ(plain.result().status, 0) << plain.result().console;
    ASSERT_EQ(reals.result().status, 0) << reals.result().console;
    const auto expected = result_files(plain.path());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(result_files(reals.path()), expected);
}

} // namespace
