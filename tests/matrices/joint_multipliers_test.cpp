// The ties of LE beam joints held apart from the stiffness and solved
// through multipliers: on a small portal of LE members (two columns clamped
// at their feet, a beam between their tops), the stiffness built with the
// ties apart plus C' W C of the rows it holds is the stiffness built with
// the ties' penalty in its entries; the system solved through the
// multipliers gives the penalty's solution to the rounding of the penalty
// system (its residual against that system, measured independently); a
// free portal stops as a mechanism rather than giving numbers; and the
// entries the ties hold grow as the section's nodes, where the penalty's
// grow as their square.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mod/tie_part.hpp"
#include "platform/sparse_error.hpp"
#include "solver/linear_analysis.hpp"
#include "solver/sparse_direct.hpp"
#include "stiffness_fixture.hpp"
#include "struct/beam_joints.hpp"

namespace {

using namespace stiff;
using namespace MOD_DATA;

/// Builds K_MAT with the ties of the LE joints held apart; returns them.
MOD_MATRICES::TIE_PART build_k_apart() {
    zuno::test::ConsoleCapture cap;
    MOD_MATRICES::K_MAT.release();
    zuno::ALL_MAT(0.1, "ALL", "K_MAT");
    MOD_MATRICES::TIE_PART ties;
    zuno::K_UU_MATRIX(&ties);
    zuno::K_MAT_ASSEMBLY();
    zuno::ALL_MAT(0.1, "DAL");
    return ties;
}

/// A compressed-row copy of K_MAT (1-based).
struct Crs {
    int n = 0;
    std::vector<int> rp, col;
    std::vector<double> val;
    static Crs of_k() {
        const auto& K = MOD_MATRICES::K_MAT;
        Crs c;
        c.n = K.NR;
        c.rp.assign(K.ROW_P.data(), K.ROW_P.data() + c.n + 1);
        c.col.assign(K.COL.data(), K.COL.data() + K.NZ);
        c.val.assign(K.VAL.data(), K.VAL.data() + K.NZ);
        return c;
    }
    /// The rows and columns of `fixed` (flags by unknown, from 1) replaced by the identity.
    void clamp(const std::vector<char>& fixed) {
        for (int r = 1; r <= n; ++r)
            for (int k = rp[r - 1]; k < rp[r]; ++k) {
                const int c = col[k - 1];
                if (fixed[r] || fixed[c]) val[k - 1] = r == c ? 1.0 : 0.0;
            }
    }
    /// Its upper triangle, each row from the diagonal on.
    Crs upper() const {
        Crs u;
        u.n = n;
        u.rp.assign(1, 1);
        for (int r = 1; r <= n; ++r) {
            for (int k = rp[r - 1]; k < rp[r]; ++k)
                if (col[k - 1] >= r) {
                    u.col.push_back(col[k - 1]);
                    u.val.push_back(val[k - 1]);
                }
            u.rp.push_back(static_cast<int>(u.col.size()) + 1);
        }
        return u;
    }
    /// y = A x.
    std::vector<double> times(const std::vector<double>& x) const {
        std::vector<double> y(static_cast<std::size_t>(n), 0.0);
        for (int r = 1; r <= n; ++r)
            for (int k = rp[r - 1]; k < rp[r]; ++k) y[r - 1] += val[k - 1] * x[col[k - 1] - 1];
        return y;
    }
};

/// The portal: columns (0,0,0)-(0,1,0) and (1.2,0,0)-(1.2,1,0), the beam
/// (0,1,0)-(1.2,1,0), `per` B2 elements a member, all of LE nodes over a
/// 0.04 x 0.06 section of nx x nz nine-node cells. The feet's unknowns are
/// flagged in `feet` (by unknown, from 1) unless the portal is `free`.
struct Portal {
    std::vector<char> feet;
    std::vector<double> load; ///< sideways and downwards at the first corner, spread over its section nodes
    int joints = 0;
};

Portal portal(int nx, int nz, int per, bool free = false, bool coupled = false) {
    Model m;
    const int32_t x = m.section_q9({{-0.02, 0.02, -0.03, 0.03}}, nx, nz), v = m.versor(0, 0, 1);
    const double pts[4][2] = {{0, 0}, {0, 1}, {1.2, 1}, {1.2, 0}};
    std::vector<int32_t> corner(4);
    for (int p = 0; p < 4; ++p) corner[p] = m.node(pts[p][0], pts[p][1], 0, 2, 0);
    std::vector<int32_t> foot_elements;
    for (int mb = 0; mb < 3; ++mb) {
        const int a = mb, b = mb + 1;
        int32_t prev = corner[a];
        for (int e = 1; e <= per; ++e) {
            const double s = static_cast<double>(e) / per;
            const int32_t next = e == per ? corner[b]
                                          : m.node(pts[a][0] + s * (pts[b][0] - pts[a][0]),
                                                   pts[a][1] + s * (pts[b][1] - pts[a][1]), 0, 2, 0);
            // The second column runs from its foot up.
            const int32_t id = mb == 2 ? m.element(101, {next, prev}, v, x) : m.element(101, {prev, next}, v, x);
            if ((mb == 0 && e == 1) || (mb == 2 && e == per)) foot_elements.push_back(id);
            prev = next;
        }
    }
    m.commit();
    // An orthotropic lamina turned by two ply angles couples the shears
    // with the other strains.
    if (coupled) orthotropic({150e9, 10e9, 12e9, 0.02, 0.3, 0.25, 5e9, 6e9, 4e9}, 30.0, 20.0);
    else one_material(2.0e11, 0.3);
    prepare();
    Portal p;
    p.joints = static_cast<int>(BEAM_JOINTS::JOINTS.size());
    p.feet.assign(static_cast<std::size_t>(N_DOF) + 1, 0);
    if (!free)
        for (const int32_t e : foot_elements)
            for (const int d : node_dofs(e, 1)) p.feet[static_cast<std::size_t>(d)] = 1;
    p.load.assign(static_cast<std::size_t>(N_DOF), 0.0);
    const std::vector<int> top = node_dofs(per, 2); // the first column's top
    const double share = 1.0 / (static_cast<double>(top.size()) / 3.0);
    for (std::size_t k = 0; k < top.size(); ++k)
        p.load[static_cast<std::size_t>(top[k] - 1)] = share * (k % 3 == 0 ? 2000.0 : k % 3 == 1 ? -1000.0 : 300.0);
    return p;
}

/// The ties' part of K: C' W C, added to a dense copy.
void add_ties_dense(const MOD_MATRICES::TIE_PART& t, int n, std::vector<double>& d) {
    for (int r = 0; r < t.rows(); ++r)
        for (int a = t.START[r]; a < t.START[r + 1]; ++a)
            for (int b = t.START[r]; b < t.START[r + 1]; ++b)
                d[static_cast<std::size_t>(t.COL[a] - 1) * n + (t.COL[b] - 1)] += t.W[r] * t.VAL[a] * t.VAL[b];
}

TEST(JointMultipliers, HoldApartExactlyWhatThePenaltyAdds) {
    StiffRun run;
    portal(1, 2, 2);
    ASSERT_EQ(BEAM_JOINTS::JOINTS.size(), 2u);
    build_k();
    const std::vector<double> penalty = dense(MOD_MATRICES::K_MAT);
    const MOD_MATRICES::TIE_PART ties = build_k_apart();
    // Two joints, one group each; six rows a joint (the rotation and the
    // displacement of the section tied), each with a weight above zero.
    ASSERT_EQ(ties.groups(), 2);
    ASSERT_EQ(ties.rows(), 12);
    for (double w : ties.W) EXPECT_GT(w, 0.0);
    const int n = MOD_MATRICES::K_MAT.NR;
    std::vector<double> apart = dense(MOD_MATRICES::K_MAT);
    // K alone couples no unknowns of different members.
    EXPECT_LT(MOD_MATRICES::K_MAT.NZ, static_cast<int32_t>(std::count_if(penalty.begin(), penalty.end(),
                                                                          [](double v) { return v != 0.0; })));
    add_ties_dense(ties, n, apart);
    double worst = 0.0, big = 0.0;
    for (std::size_t k = 0; k < penalty.size(); ++k) {
        worst = std::max(worst, std::fabs(apart[k] - penalty[k]));
        big = std::max(big, std::fabs(penalty[k]));
    }
    // The same sums in another order: rounding of the largest entry.
    EXPECT_LT(worst, 1e-13 * big);
    // Every row of a group holds the group's fixing unknowns.
    for (int g = 0; g < ties.groups(); ++g) {
        EXPECT_GE(ties.FIXING_START[g + 1] - ties.FIXING_START[g], 18); // three section nodes of each of two sides
        for (int r = ties.GROUP[g]; r < ties.GROUP[g + 1]; ++r)
            for (int f = ties.FIXING_START[g]; f < ties.FIXING_START[g + 1]; ++f)
                EXPECT_TRUE(std::binary_search(ties.COL.begin() + ties.START[r], ties.COL.begin() + ties.START[r + 1],
                                               ties.FIXING[f]));
    }
}

struct SolvePath {
    const char* name;
    int mtype;
    bool upper;
    bool taken; ///< the solver takes the multipliers
};

TEST(JointMultipliers, SolveThePenaltySystemToItsRounding) {
    StiffRun run;
    const Portal p = portal(2, 2, 3);
    build_k();
    Crs penalty = Crs::of_k();
    penalty.clamp(p.feet);
    MOD_MATRICES::TIE_PART ties = build_k_apart();
    Crs apart = Crs::of_k();
    apart.clamp(p.feet);
    std::vector<char> held(p.feet.begin() + 1, p.feet.end());
    zuno::decouple_tie_columns(ties, held);
    std::vector<double> f = p.load;
    const int n = penalty.n;

    // The penalty system's own solution, by the Cholesky factorisation.
    std::vector<double> x_pen(static_cast<std::size_t>(n), 0.0);
    {
        zuno::solver::DirectSolve ds(2, 0);
        ASSERT_EQ(ds.analyse(n, penalty.rp.data(), penalty.col.data(), penalty.val.data()), 0);
        ASSERT_EQ(ds.factor(penalty.rp.data(), penalty.col.data(), penalty.val.data()), 0);
        ASSERT_EQ(ds.solve(f.data(), x_pen.data(), 1), 0);
    }
    auto residual = [&](const std::vector<double>& x) {
        const std::vector<double> r = penalty.times(x);
        double worst = 0.0, scale = 0.0;
        for (int i = 0; i < n; ++i) {
            worst = std::max(worst, std::fabs(r[i] - f[i]));
            scale = std::max(scale, std::fabs(f[i]));
        }
        return worst / scale;
    };
    const double own = residual(x_pen);
    double largest = 0.0;
    for (double v : x_pen) largest = std::max(largest, std::fabs(v));
    ASSERT_GT(largest, 0.0);

    const Crs upper = apart.upper();
    // The LU refuses them: its pivots would not show a mechanism.
    const SolvePath paths[] = {{"Cholesky, upper triangle", 2, true, true},
                               {"Cholesky, both triangles", 2, false, true},
                               {"LU", 11, false, false}};
    for (const SolvePath& path : paths) {
        SCOPED_TRACE(path.name);
        const Crs& A = path.upper ? upper : apart;
        zuno::solver::DirectSolve ds(path.mtype, 2);
        ds.take_ties(&ties);
        ds.keep_pivots();
        if (path.upper) ds.upper_triangle_given();
        const int analysed = ds.analyse(n, A.rp.data(), A.col.data(), A.val.data());
        if (!path.taken) {
            EXPECT_EQ(analysed, zuno::platform::sparse_error::inconsistent);
            continue;
        }
        ASSERT_EQ(analysed, 0);
        ASSERT_EQ(ds.factor(A.rp.data(), A.col.data(), A.val.data()), 0);
        EXPECT_TRUE(ds.mechanism_unknowns().empty());
        std::vector<double> x(static_cast<std::size_t>(n), 0.0);
        ASSERT_EQ(ds.solve(f.data(), x.data(), 1), 0);
        // The penalty system holds for it as for its own solution.
        EXPECT_LT(residual(x), std::max(10.0 * own, 1e-12));
        double diff = 0.0;
        for (int i = 0; i < n; ++i) diff = std::max(diff, std::fabs(x[i] - x_pen[i]));
        EXPECT_LT(diff, 1e-9 * largest);
    }
}

TEST(JointMultipliers, GoIntoTheEntriesOfAStiffnessThatIsNotSymmetric) {
    // Under SELI a coupling lamina leaves the stiffness unsymmetric, which
    // goes to the LU: the static build then adds the ties' penalty into the
    // entries, and the matrix is the one built with the penalty. A symmetric
    // stiffness keeps them apart.
    for (const bool coupled : {false, true}) {
        SCOPED_TRACE(coupled ? "coupling lamina" : "isotropic");
        StiffRun run;
        StiffRun::locks("SELI", "NONE", "NONE");
        portal(1, 1, 2, false, coupled);
        build_k();
        const std::vector<double> penalty = dense(MOD_MATRICES::K_MAT);
        {
            zuno::test::ConsoleCapture cap;
            MOD_MATRICES::K_MAT.release();
            zuno::build_stiffness(0.1, false, zuno::JointTieForm::MULTIPLIERS);
        }
        const auto& K = MOD_MATRICES::K_MAT;
        EXPECT_EQ(K.TIES.empty(), coupled);
        std::vector<double> built = dense(K);
        add_ties_dense(K.TIES, K.NR, built);
        double worst = 0.0, big = 0.0;
        for (std::size_t k = 0; k < penalty.size(); ++k) {
            worst = std::max(worst, std::fabs(built[k] - penalty[k]));
            big = std::max(big, std::fabs(penalty[k]));
        }
        EXPECT_LT(worst, 1e-13 * big);
    }
}

TEST(JointMultipliers, StopAFreePortalAsAMechanism) {
    StiffRun run;
    portal(1, 1, 1, true);
    MOD_MATRICES::TIE_PART ties = build_k_apart();
    const Crs K = Crs::of_k().upper();
    zuno::solver::DirectSolve ds(2, 0);
    ds.take_ties(&ties);
    ds.keep_pivots();
    ds.upper_triangle_given();
    ASSERT_EQ(ds.analyse(K.n, K.rp.data(), K.col.data(), K.val.data()), 0);
    const int error = ds.factor(K.rp.data(), K.col.data(), K.val.data());
    EXPECT_TRUE(error == 0 || error == zuno::platform::sparse_error::zero_pivot) << error;
    EXPECT_FALSE(ds.mechanism_unknowns().empty());
}

TEST(JointMultipliers, HoldEntriesThatGrowAsTheSectionNotItsSquare) {
    // Sections of 1 x 1 and 3 x 4 cells: 9 and 63 nodes (7 times as many).
    struct Count {
        double nodes, penalty, apart;
    };
    std::vector<Count> counts;
    for (const auto& [nx, nz] : {std::pair{1, 1}, std::pair{3, 4}}) {
        StiffRun run;
        portal(nx, nz, 1);
        build_k();
        const double with_penalty = MOD_MATRICES::K_MAT.NZ;
        const MOD_MATRICES::TIE_PART ties = build_k_apart();
        const double alone = MOD_MATRICES::K_MAT.NZ;
        // The augmented system's entries beside K: C and C' and the multipliers' diagonal.
        counts.push_back({(2.0 * nx + 1) * (2.0 * nz + 1), with_penalty - alone,
                          2.0 * static_cast<double>(ties.COL.size()) + ties.rows()});
    }
    const double grown = counts[1].nodes / counts[0].nodes;
    EXPECT_LT(counts[1].apart / counts[0].apart, 1.2 * grown);
    // The penalty's entries grow as the square (the contrast this guards).
    EXPECT_GT(counts[1].penalty / counts[0].penalty, 0.8 * grown * grown);
    EXPECT_LT(counts[1].apart, 0.1 * counts[1].penalty);
}

} // namespace
