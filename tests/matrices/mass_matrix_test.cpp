// The consistent mass matrix: closed-form element masses, the mass of a rigid
// translation for every family and node kind, symmetry and positive
// semi-definiteness, frames, and the console lines of the build.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mass_fixture.hpp"

namespace {

using stiff::P3;

// One element's expected mass per node pair: coef[i-1][j-1] belongs to nodes i and j. The entries
// of a case sum to 1, so the whole mass rho A L is spread over the pairs; B3 keeps this with -1/30
// between its end nodes.
struct ConsistentCase {
    const char* name;
    int type;
    std::vector<std::vector<double>> coef; ///< times rho A L
};

// Compares a single Taylor beam element with the closed form. With rho A L = 3 * 1 * 2 = 6, B2
// must give 2 on the diagonal and 1 between its nodes, and B3 gives 0.8, 3.2 and 0.8 on the
// diagonal.
TEST(MassMatrix, ConsistentBeamMassOfTheConstantTerm) {
    const double L = 2.0, rho = 3.0, A = 1.0;
    const std::vector<ConsistentCase> cases = {
        {"B2", 101, {{2.0 / 6, 1.0 / 6}, {1.0 / 6, 2.0 / 6}}},
        {"B3",
         102,
         {{4.0 / 30, 2.0 / 30, -1.0 / 30}, {2.0 / 30, 16.0 / 30, 2.0 / 30}, {-1.0 / 30, 2.0 / 30, 4.0 / 30}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Run per case empties the global tables on entry and exit, so the B3 mesh does not
        // add to the B2 one.
        mass::Run run;
        stiff::Model m;
        // The argument is half the side: 0.5 gives a unit square, which is the A = 1.0 above.
        // Change the two together.
        const int32_t exp = m.square_q4(0.5);
        stiff::beam_line(m, c.type, 1, {0, 0, 0}, {0, 1, 0}, L, {0, 0, 1}, exp, 1, 1);
        m.commit();
        stiff::one_material(1000.0, 0.0);
        mass::density(rho);
        stiff::prepare();
        const std::string text = mass::build_m();
        EXPECT_NE(text.find("--> M MATRIX EVALUATION:           OK"), std::string::npos) << text;
        EXPECT_NE(text.find("    --> M_NZ:"), std::string::npos) << text;
        const auto& M = MOD_MATRICES::M_MAT;
        const std::vector<double> d = stiff::dense(M);
        const int n = M.NR;
        const int nodes = static_cast<int>(c.coef.size());
        for (int i = 1; i <= nodes; ++i)
            for (int j = 1; j <= nodes; ++j)
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) {
                        // block_first counts unknowns from 1, hence the -1 on both indices into
                        // the row-major dense copy. Its last argument 1 picks the constant Taylor
                        // term, the only block the closed form covers.
                        const int r = stiff::block_first(1, i, 1) + a, col = stiff::block_first(1, j, 1) + b;
                        // Density couples a component only with itself, so the six off-diagonal
                        // entries of each 3 x 3 block must vanish.
                        const double want = a == b ? rho * A * L * c.coef[i - 1][j - 1] : 0.0;
                        EXPECT_NEAR(d[(r - 1) * n + (col - 1)], want, 1e-13) << i << ' ' << j << ' ' << a << ' ' << b;
                    }
    }
}

// A mesh with its exact volume, which has to be worked out by hand from the mesh arguments, and
// the locking option it is built under.
struct RigidCase {
    const char* name;
    std::function<void(stiff::Model&)> mesh;
    double volume;
    const char* lock = "NONE";
};

std::vector<RigidCase> rigid_cases() {
    // A unit vector, (1 + 4 + 4) / 9 = 1, so the beam length stays 3.0 and the volume 3.0 * 0.25.
    const P3 skew{1.0 / 3, 2.0 / 3, 2.0 / 3};
    return {
        {"Taylor beam B4 along a skew axis",
         [=](stiff::Model& m) {
             stiff::beam_line(m, 103, 3, {1, -1, 2}, skew, 3.0, {0, 0, 1}, m.square_q4(0.25), 1, 2);
         },
         3.0 * 0.25},
        {"Lagrange beam B2 with a Q9 section mesh",
         [](stiff::Model& m) {
             stiff::beam_line(m, 101, 4, {0, 0, 0}, {0, 1, 0}, 2.0, {0, 0, 1},
                              m.expansion(stiff::square_section(202, 2, 0.3)), 2, 1);
         },
         2.0 * 0.36},
        {"Lagrange beam B3 along x under MITC",
         [](stiff::Model& m) {
             stiff::beam_line(m, 102, 2, {0, 0, 0}, {1, 0, 0}, 2.0, {0, 0, 1},
                              m.expansion(stiff::square_section(201, 2, 0.3)), 2, 1);
         },
         2.0 * 0.36, "MITC"},
        {"Taylor plate Q9",
         [](stiff::Model& m) {
             stiff::plate_grid(m, 202, 2, 1, 2.0, 1.0, m.expansion(stiff::thickness_layers(101, 1, 0.1)), 1, 2);
         },
         2.0 * 0.1},
        {"Lagrange plate Q4 with two B3 layers",
         [](stiff::Model& m) {
             // The 0.2 is the thickness of both layers together, so the volume is 1.0 * 1.5 * 0.2
             // whatever the layer count.
             stiff::plate_grid(m, 201, 2, 2, 1.0, 1.5, m.expansion(stiff::thickness_layers(102, 2, 0.2)), 2, 1);
         },
         1.5 * 0.2},
        {"sheared H8 block",
         [](stiff::Model& m) {
             // The shear has determinant 1, so the skewed block keeps the unit volume of the cube.
             stiff::hex_block(m, 301, 2, 2, 2, [](const P3& p) {
                 return P3{p[0] + 0.3 * p[1], p[1], p[2] + 0.2 * p[0]};
             });
         },
         1.0},
        {"H27 block under REDI", [](stiff::Model& m) { stiff::hex_block(m, 303, 1, 2, 1); }, 1.0, "REDI"},
        {"H20 block", [](stiff::Model& m) { stiff::hex_block(m, 302, 1, 1, 2); }, 1.0},
    };
}

/// The case's model, material of density rho and mass matrix M_MAT.
void build_rigid_case(const RigidCase& c, double rho) {
    // The local Model is gone when this returns; the mass build works from the global tables
    // filled by commit and prepare.
    mass::prepare_model(c.mesh, c.lock, rho);
    mass::build_m();
}

// Shape functions sum to one, so a unit translation r has the constant integrand rho and r^T M r =
// rho V. A lost layer, a repeated element or a wrong Jacobian would show here, also under reduced
// integration.
TEST(MassMatrix, RigidTranslationCarriesTheWholeMassAndTheMatrixIsSymmetricSemiDefinite) {
    const double rho = 2.5;
    for (const auto& c : rigid_cases()) {
        SCOPED_TRACE(c.name);
        // Must come before build_rigid_case: the constructor sets every lock to "NONE", which
        // would undo the case's own option.
        mass::Run run;
        build_rigid_case(c, rho);
        const auto& M = MOD_MATRICES::M_MAT;
        for (int a = 1; a <= 3; ++a) {
            const std::vector<double> r = mass::translation(a);
            EXPECT_NEAR(mass::form(M, r, r), rho * c.volume, 1e-12 * rho * c.volume) << "axis " << a;
            // Translations along different axes do not couple.
            const std::vector<double> q = mass::translation(a % 3 + 1);
            // a % 3 + 1 runs through the pairs 1-2, 2-3 and 3-1. The expected value is zero, so
            // the tolerance is scaled by the total mass.
            EXPECT_NEAR(mass::form(M, r, q), 0.0, 1e-12 * rho * c.volume) << "axis " << a;
        }
        const auto [asym, big] = stiff::asymmetry(M);
        EXPECT_LE(asym, 1e-14 * big);
        // The eigenvalue solve works on a dense n x n copy, so larger models are checked for
        // symmetry only.
        if (M.NR <= 400) {
            const std::vector<double> w = stiff::eigenvalues(stiff::dense(M), M.NR);
            // Eigenvalues come in ascending order. The lowest may fall below zero by rounding,
            // measured against the largest.
            EXPECT_GE(w.front(), -1e-12 * w.back());
        }
    }
}

/// Every visit's nucleus from M_NUC, on the loop of the mass builder.
struct MassFromNucleus {
    // Called once per visit of the loop. M_NUC leaves its result in the shared M_UU, so
    // add_nucleus has to follow at once, before the next visit overwrites it.
    void term(const zuno::builder::Visit& v) {
        zuno::M_NUC(v);
        zuno::builder::add_nucleus(v, MOD_DATA::M_UU);
    }
};

TEST(MassMatrix, NucleusOfEveryVisitGivesTheMassMatrix) {
    // M_NUC, the nucleus of one visit, assembled on the element loop is the
    // mass matrix of the builder, with the whole mass on a rigid translation.
    const double rho = 2.5;
    for (const auto& c : rigid_cases()) {
        SCOPED_TRACE(c.name);
        mass::Run run;
        build_rigid_case(c, rho);
        MOD_MATRICES::CRS_MATRIX beside;
        MassFromNucleus b;
        // M_MAT already holds the builder's result; this second assembly reuses the "M_MAT" row
        // store but writes its matrix into beside.
        mass::assemble_on_loop(zuno::builder::Plan("M_NUC", "--> M NUCLEI:"), b, beside);
        mass::expect_same_matrix(beside, MOD_MATRICES::M_MAT, 1e-14 * rho * c.volume);
        for (int a = 1; a <= 3; ++a) {
            const std::vector<double> r = mass::translation(a);
            EXPECT_NEAR(mass::form(beside, r, r), rho * c.volume, 1e-12 * rho * c.volume) << "axis " << a;
        }
    }
}

TEST(MassMatrix, SolidsHaveTheIdentityFrameAndTheirFullMass) {
    mass::Run run;
    stiff::Model m;
    stiff::hex_block(m, 301, 1, 1, 1);
    m.commit();
    stiff::one_material(1.0, 0.0);
    mass::density(8.0);
    stiff::prepare();
    mass::build_m();
    // Unit cube, rho 8: node pair masses 8 * (1/27) (2^k / 8) for k shared
    // coordinates; the diagonal of each node is 8/27.
    const auto& M = MOD_MATRICES::M_MAT;
    const std::vector<double> d = stiff::dense(M);
    const int n = M.NR;
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(d[(i - 1) * n + (i - 1)], 8.0 / 27.0, 1e-14);
    // One stored entry per node pair and component: 8 x 8 x 3.
    EXPECT_EQ(M.NZ, 8 * 8 * 3);
}

TEST(MassMatrix, TurnedBeamKeepsDiagonalBlocksAndRotationFreeMass) {
    // The same beam along y and along a skew axis: the mass is the same
    // number in every component and no component couples with another.
    std::vector<double> diag[2];
    int32_t nz[2];
    // Both directions have unit length, (4 + 9 + 36) / 49 = 1 for the second, so the two beams are
    // equally long.
    const P3 dirs[2] = {{0, 1, 0}, {2.0 / 7, 3.0 / 7, 6.0 / 7}};
    for (int k = 0; k < 2; ++k) {
        mass::Run run;
        stiff::Model m;
        stiff::beam_line(m, 102, 2, {0, 0, 0}, dirs[k], 1.5, {1, 0, 0}, m.square_q4(0.2), 1, 2);
        m.commit();
        stiff::one_material(1.0, 0.0);
        stiff::prepare();
        mass::build_m();
        const auto& M = MOD_MATRICES::M_MAT;
        nz[k] = M.NZ;
        // The diagonal is copied out here because M refers to global storage that the next pass
        // builds anew.
        const std::vector<double> d = stiff::dense(M);
        for (int i = 0; i < M.NR; ++i) diag[k].push_back(d[i * M.NR + i]);
    }
    // Equal counts show that turning the beam stores no extra entries between components.
    EXPECT_EQ(nz[0], nz[1]);
    ASSERT_EQ(diag[0].size(), diag[1].size());
    for (std::size_t i = 0; i < diag[0].size(); ++i) EXPECT_NEAR(diag[0][i], diag[1][i], 1e-14) << i;
}

TEST(MassMatrix, ReducedIntegrationChangesTheMassAndSelectiveDoesNot) {
    // Returns a dense copy, since Run's destructor clears the state at the end of each call. The
    // locks are set after Run, which resets them, and before prepare.
    auto build = [](const char* lock) {
        mass::Run run;
        mass::Run::locks(lock, lock, lock);
        stiff::Model m;
        stiff::beam_line(m, 101, 2, {0, 0, 0}, {0, 1, 0}, 1.0, {0, 0, 1}, m.square_q4(0.5), 1, 1);
        m.commit();
        stiff::one_material(1.0, 0.0);
        stiff::prepare();
        mass::build_m();
        return stiff::dense(MOD_MATRICES::M_MAT);
    };
    const std::vector<double> none = build("NONE"), seli = build("SELI"), redi = build("REDI");
    // Exact equality without a tolerance: the selective option must leave every mass entry bit for
    // bit as it was.
    EXPECT_EQ(none, seli);
    // One differing entry is enough here; the total mass under "REDI" is covered by the H27 rigid
    // case.
    EXPECT_NE(none, redi);
}

// With no elements the loop has nothing to visit, yet the builder must still print its label,
// finish with OK and leave its trace in the report.
TEST(MassMatrix, ModelWithoutElementsPrintsLabelAndOk) {
    mass::Run run;
    MOD_DATA::N_DOF = 0;
    MOD_DATA::N_ELEM = 0;
    zuno::test::ConsoleCapture cap;
    zuno::ALL_MAT(0.1, "ALL", "M_MAT");
    // Called directly and not through build_m, so the assembly step and its M_NZ line stay out of
    // this check.
    zuno::M_MATRIX();
    zuno::ALL_MAT(0.1, "DAL");
    EXPECT_NE(cap.text().find("--> M MATRIX EVALUATION:           OK"), std::string::npos) << cap.text();
    const std::vector<std::string> report = run.report_lines();
    bool traced = false;
    // The trace may stand on any report line, so the flag is gathered over all of them.
    for (const auto& l : report) traced = traced || l.find("-->routine:M_MATRIX") != std::string::npos;
    EXPECT_TRUE(traced);
}

} // namespace
