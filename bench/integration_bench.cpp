// Element and expansion integrals of one element: a Taylor-order-4 beam (axis
// integrals plus the section set of every node pair), a 9-node plate and a
// 27-node solid.
#include <benchmark/benchmark.h>

#include "integ/integration.hpp"
#include "mod/mod_3d_le.hpp"
#include "mod/mod_fem_integrals.hpp"
#include "mod/mod_orv_integrals.hpp"

using namespace zuno;

namespace {

// Four equally spaced nodes along y, at 0, 1, 2 and 3; only the y column is written, the others
// keep what XyzTable starts with.
XyzTable beam4() {
    XyzTable x;
    for (int k = 1; k <= 4; ++k) x(k, 2) = (k - 1) * 1.0;
    return x;
}

// A 1.0 by 0.2 rectangle in the x-z plane, normal to the y axis that beam4 runs along, its corners
// taken in order around the edge.
XyzTable section_q4() {
    XyzTable x;
    const double p[4][2] = {{-0.5, -0.1}, {0.5, -0.1}, {0.5, 0.1}, {-0.5, 0.1}};
    for (int k = 1; k <= 4; ++k) {
        x(k, 1) = p[k - 1][0];
        x(k, 3) = p[k - 1][1];
    }
    return x;
}

// Nodes go around the edge, corners and midsides in turn, and the centre comes last. Doubling x
// makes the plate 2 by 1, so node 5 at (1, 1) lands on (2, 1).
XyzTable plate_q9() {
    const double p[9][2] = {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}, {0, 0.5}, {0.5, 0.5}};
    XyzTable x;
    for (int k = 1; k <= 9; ++k) {
        x(k, 1) = p[k - 1][0] * 2.0;
        x(k, 2) = p[k - 1][1];
    }
    return x;
}

XyzTable solid_h27() {
    XyzTable x;
    // Shifts and halves the HEX_NODE coordinates, then doubles x alone: -1 goes to 0, and 1 goes
    // to 2 in x but to 1 in y and z.
    for (int k = 1; k <= 27; ++k)
        for (int c = 1; c <= 3; ++c) x(k, c) = 0.5 * (MOD_3D_LE::HEX_NODE[k - 1][c - 1] + 1.0) * (c == 1 ? 2.0 : 1.0);
    return x;
}

/// Axis integrals of a 4-node beam and the section sets of its 16 node pairs
/// on one 4-node section element, every node a Taylor node of order 4.
void BM_BeamTaylor4(benchmark::State& st) {
    const XyzTable axis = beam4(), sec = section_q4();
    auto& e1 = MOD_FEM_INTEGRALS::ELEM_1D();
    auto& s = MOD_ORV_INTEGRALS::SECTION();
    // 15 is the number of terms of a two-variable polynomial of order 4: (4 + 1)(4 + 2) / 2.
    const ExpansionNode te{1, 4, 15};
    for (auto _ : st) {
        fem_integration_1d(103, 4, "NONE", axis, e1);
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) {
                // Both nodes of a pair are the same te, so the 16 calls repeat equal work into the
                // same s; one timed pass is one axis integration plus these 16.
                orv_integration_2d(201, te, te, sec, s);
                benchmark::DoNotOptimize(s.F00(1, 1));
            }
        benchmark::DoNotOptimize(e1.N00(1, 1));
    }
}
BENCHMARK(BM_BeamTaylor4);

void BM_PlateQ9(benchmark::State& st) {
    const XyzTable x = plate_q9();
    auto& e2 = MOD_FEM_INTEGRALS::ELEM_2D();
    for (auto _ : st) {
        fem_integration_2d(202, 9, "NONE", x, e2);
        benchmark::DoNotOptimize(e2.N00(1, 1));
    }
}
BENCHMARK(BM_PlateQ9);

// Same nodes and element arguments as BM_PlateQ9, so the two times can be compared directly.
void BM_PlateQ9Mitc(benchmark::State& st) {
    const XyzTable x = plate_q9();
    auto& e2 = MOD_FEM_INTEGRALS::ELEM_2D();
    auto& m2 = MOD_FEM_INTEGRALS::MITC_2D();
    int32_t nt = 0;
    for (auto _ : st) {
        fem_integration_2d_mitc(202, 9, x, e2, m2, nt);
        benchmark::DoNotOptimize(m2.M1M1(1, 1));
    }
}
BENCHMARK(BM_PlateQ9Mitc);

void BM_SolidH27(benchmark::State& st) {
    const XyzTable x = solid_h27();
    auto& e3 = MOD_FEM_INTEGRALS::ELEM_3D();
    for (auto _ : st) {
        fem_integration_3d(303, 27, "NONE", x, e3);
        benchmark::DoNotOptimize(e3.N00(1, 1));
    }
}
BENCHMARK(BM_SolidH27);

// Counterpart of BM_SolidH27 on the same 27 nodes, with m3 filled besides e3.
void BM_SolidH27Mitc(benchmark::State& st) {
    const XyzTable x = solid_h27();
    auto& e3 = MOD_FEM_INTEGRALS::ELEM_3D();
    auto& m3 = MOD_FEM_INTEGRALS::MITC_3D();
    int32_t nt = 0;
    for (auto _ : st) {
        fem_integration_3d_mitc(303, 27, x, e3, m3, nt);
        benchmark::DoNotOptimize(m3.M1M1(1, 1));
    }
}
BENCHMARK(BM_SolidH27Mitc);

} // namespace
