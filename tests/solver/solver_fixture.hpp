#pragma once
// Small compressed-row matrices for the solver tests, and a fixture that
// clears the program-wide state the solvers read and write.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mod/mod_data.hpp"
#include "mod/mod_freq_resp.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_newmark.hpp"
#include "support/stop.hpp"
#include "support/units.hpp"
#include "test_util.hpp"

namespace zuno::test {

/// A 1-based compressed-row matrix: every non-zero and every diagonal entry.
struct Crs {
    int32_t n = 0;
    std::vector<int32_t> row_p{1}, col;
    std::vector<double> val;
    int32_t nz() const { return static_cast<int32_t>(col.size()); }

    static Crs dense(const std::vector<std::vector<double>>& a) {
        Crs m;
        m.n = static_cast<int32_t>(a.size());
        for (int32_t i = 0; i < m.n; ++i) {
            for (int32_t j = 0; j < m.n; ++j)
                if (a[i][j] != 0.0 || i == j) {
                    m.col.push_back(j + 1);
                    m.val.push_back(a[i][j]);
                }
            m.row_p.push_back(static_cast<int32_t>(m.col.size()) + 1);
        }
        return m;
    }
    /// Tridiagonal matrix of order n: diagonal d, off-diagonals o.
    static Crs tridiag(int32_t n, double d, double o) {
        Crs m;
        m.n = n;
        for (int32_t i = 1; i <= n; ++i) {
            if (i > 1) m.col.push_back(i - 1), m.val.push_back(o);
            m.col.push_back(i), m.val.push_back(d);
            if (i < n) m.col.push_back(i + 1), m.val.push_back(o);
            m.row_p.push_back(static_cast<int32_t>(m.col.size()) + 1);
        }
        return m;
    }
    /// Diagonal matrix.
    static Crs diag(const std::vector<double>& d) {
        Crs m;
        m.n = static_cast<int32_t>(d.size());
        for (int32_t i = 1; i <= m.n; ++i) {
            m.col.push_back(i);
            m.val.push_back(d[i - 1]);
            m.row_p.push_back(i + 1);
        }
        return m;
    }
    /// Copies the matrix into a named program matrix.
    void store(MOD_MATRICES::CRS_MATRIX& m) const {
        m.release();
        m.VAL.allocate(nz());
        m.COL.allocate(nz());
        m.ROW_P.allocate(n + 1);
        for (int32_t k = 0; k < nz(); ++k) {
            m.VAL.storage()[k] = val[k];
            m.COL.storage()[k] = col[k];
        }
        for (int32_t k = 0; k <= n; ++k) m.ROW_P.storage()[k] = row_p[k];
        m.NZ = nz();
        m.NR = m.NC = n;
    }
};

/// Clears the solvers' program-wide state before and after each test.
class SolverState : public ::testing::Test {
public:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        MOD_DATA::reset_run_vectors();
        MOD_DATA::reset_responses();
        MOD_MATRICES::reset();
        MOD_NEWMARK::reset();
        MOD_NEWMARK::reset_integration();
        MOD_FREQ_RESP::reset();
        MOD_MANAGEMENT::reset();
        MOD_DATA::N_DOF = 0;
        units::reset();
    }
    /// Allocates the run vectors of an n-unknown model with `modes` modes.
    static void run_vectors(int32_t n, int32_t modes = 0) {
        using namespace MOD_DATA;
        N_DOF = n;
        for (auto* v : {&FORCES, &UNKNOWNS, &UNKNOWNS_IMP, &FORCES_T, &FORCES_D}) v->allocate(n);
        if (modes > 0) {
            MOD_MANAGEMENT::N_MODES = modes;
            for (auto* v : {&FREQ, &FREQ_OK, &DAMP}) v->allocate(modes);
            EIGENVECTORS.allocate(n, modes);
            EIG_AUX.allocate(n, modes);
        }
    }
};

/// Runs f, expecting a failure stop; returns the console text it wrote.
template <class F>
std::string expect_stop(F&& f) {
    ConsoleCapture cap;
    bool stopped = false;
    try {
        f();
    } catch (const RunStop& s) {
        stopped = true;
        EXPECT_NE(s.status(), 0);
    }
    EXPECT_TRUE(stopped) << "no failure stop; console:\n" << cap.text();
    return cap.text();
}

} // namespace zuno::test
