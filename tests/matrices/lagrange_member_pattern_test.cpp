// Every matrix that a Lagrange member builds over its elements lies in the
// pattern of its section elements' couplings, which the row store and the
// ordering ahead are laid out from: a builder that coupled a section node
// with one it shares no section element with would add what nothing reserved.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mass_fixture.hpp"
#include "matrices/nonlinear_stiffness.hpp"
#include "matrices/rotor_matrices.hpp"
#include "mod/row_store.hpp"

namespace {

/// The full (both triangles) structural pattern, row r's columns from 0.
std::vector<std::vector<int32_t>> full_pattern() {
    const zuno::UpperPattern p = zuno::STRUCTURAL_UPPER_PATTERN(1);
    std::vector<std::vector<int32_t>> rows(static_cast<std::size_t>(MOD_DATA::N_DOF));
    for (std::size_t r = 0; r + 1 < p.starts.size(); ++r)
        for (auto k = static_cast<std::size_t>(p.starts[r]); k < static_cast<std::size_t>(p.starts[r + 1]); ++k) {
            const auto c = static_cast<std::size_t>(p.columns[k]);
            rows[r].push_back(static_cast<int32_t>(c));
            if (c != r) rows[c].push_back(static_cast<int32_t>(r));
        }
    for (auto& row : rows) std::sort(row.begin(), row.end());
    return rows;
}

/// Entries of A outside the pattern, and A's entries.
struct Fit {
    long outside = 0, entries = 0;
};

Fit fit(const MOD_MATRICES::CRS_MATRIX& A, const std::vector<std::vector<int32_t>>& rows) {
    Fit f;
    for (int32_t r = 1; r <= A.NR; ++r) {
        const auto& row = rows[static_cast<std::size_t>(r - 1)];
        for (int32_t k = A.ROW_P(r); k < A.ROW_P(r + 1); ++k) {
            ++f.entries;
            if (!std::binary_search(row.begin(), row.end(), A.COL(k) - 1)) ++f.outside;
        }
    }
    return f;
}

template <class Build>
void build_into(MOD_MATRICES::CRS_MATRIX& A, const char* name, Build&& build) {
    zuno::test::ConsoleCapture quiet;
    A.release();
    zuno::ALL_MAT(0.03, "ALL", name);
    build();
    zuno::ROW_STORE_TO_CRS(A, "");
    zuno::ALL_MAT(0.03, "DAL");
}

} // namespace

TEST(LagrangeMemberPattern, EveryMatrixOfItsElementsLiesInTheSectionCouplingsAndTheTangentFillsThem) {
    // Two B4 elements over 3 x 3 nine-node cells, and a Q9 plate grid over
    // three thickness layers, under an angle-ply lamina and a displacement
    // that moves every unknown: the stiffness, the mass and, on the beam,
    // the geometric stiffness and the nonlinear tangent and secant hold no
    // entry outside the structural pattern; the beam's tangent and the
    // plate's stiffness, which couple every component, hold every entry of it.
    for (const bool beam : {true, false}) {
        SCOPED_TRACE(beam ? "beam" : "plate");
        mass::Run run;
        stiff::Model m;
        if (beam)
            stiff::beam_line(m, 103, 2, {0.1, 0.2, 0.3}, {0.6, 0.8, 0.0}, 1.0, {0, 0, 1},
                             m.expansion(stiff::square_section(202, 3, 0.1)), 2, 2);
        else
            stiff::plate_grid(m, 202, 2, 2, 1.0, 0.8, m.expansion(stiff::thickness_layers(101, 3, 0.1)), 2, 3);
        m.commit();
        stiff::orthotropic({150.0, 10.0, 12.0, 0.02, 0.3, 0.25, 5.0, 6.0, 4.0}, 30.0, 20.0);
        mass::density(7.5);
        MOD_MANAGEMENT::ANALYSIS_TYPE = 108;
        stiff::prepare();
        const std::vector<std::vector<int32_t>> rows = full_pattern();
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(MOD_DATA::N_DOF));
        long pattern = 0;
        for (const auto& row : rows) pattern += static_cast<long>(row.size());
        MOD_DATA::UNKNOWNS.allocate(MOD_DATA::N_DOF);
        unsigned s = 11;
        for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) {
            s = s * 1103515245u + 12345u;
            MOD_DATA::UNKNOWNS(i) = 1e-2 * (static_cast<double>((s >> 8) % 2001) / 1000.0 - 1.0);
        }
        using namespace MOD_MATRICES;
        build_into(K_MAT, "K_MAT", [] { zuno::K_UU_MATRIX(); });
        build_into(M_MAT, "M_MAT", [] { zuno::M_MATRIX(); });
        if (beam) {
            build_into(K_TAN, "K_TAN", [] { zuno::K_TN_MATRIX(); });
            build_into(K_SEC, "K_SEC", [] { zuno::K_SC_MATRIX(); });
            build_into(K_STI, "K_STI", [] { zuno::K_GEOM_MATRIX(); });
        }
        struct Named {
            const char* name;
            const CRS_MATRIX* A;
        };
        std::vector<Named> built = {{"K", &K_MAT}, {"M", &M_MAT}};
        if (beam) built.insert(built.end(), {{"K_TAN", &K_TAN}, {"K_SEC", &K_SEC}, {"K_GEOM", &K_STI}});
        for (const Named& n : built) {
            const Fit f = fit(*n.A, rows);
            EXPECT_GT(f.entries, 0) << n.name;
            EXPECT_EQ(f.outside, 0) << n.name;
        }
        EXPECT_EQ(fit(beam ? K_TAN : K_MAT, rows).entries, pattern);
    }
}
