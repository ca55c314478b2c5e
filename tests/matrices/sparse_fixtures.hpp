#pragma once
// Small sparse fixtures for the matrix tests: an ordered-map matrix that can
// be written into and read back from work slots and named matrices, random
// patterns, and a guard that leaves the sparse module and N_DOF clean.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "matrices/crs_matrix_operations.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_matrices.hpp"
#include "support/stop.hpp"
#include "test_util.hpp"

namespace zuno::test {

/// Rows of (column -> value), 1-based rows 1..nr (index 0 unused).
struct MapMatrix {
    int32_t nr = 0;
    int32_t nc = 0;
    std::vector<std::map<int32_t, double>> rows;
    MapMatrix() = default;
    MapMatrix(int32_t r, int32_t c) : nr(r), nc(c), rows(static_cast<std::size_t>(r) + 1) {}
    std::map<int32_t, double>& row(int32_t i) { return rows.at(static_cast<std::size_t>(i)); }
    const std::map<int32_t, double>& row(int32_t i) const { return rows.at(static_cast<std::size_t>(i)); }
    int32_t nz() const {
        int32_t n = 0;
        for (int32_t i = 1; i <= nr; ++i) n += static_cast<int32_t>(row(i).size());
        return n;
    }
    /// Value at (i, j), 0.0 where nothing is stored.
    double at(int32_t i, int32_t j) const {
        auto it = row(i).find(j);
        return it == row(i).end() ? 0.0 : it->second;
    }
    bool operator==(const MapMatrix&) const = default;
};

/// Writes `m` into the empty work slot k.
inline void put_slot(int32_t k, const MapMatrix& m) {
    auto& w = MOD_MATRICES::O_MTR(k);
    w.NR = m.nr;
    w.NC = m.nc;
    w.NZ = m.nz();
    w.VO.allocate(w.NZ);
    w.CO.allocate(w.NZ);
    w.RO.allocate(m.nr + 1);
    int32_t p = 1;
    w.RO(1) = 1;
    for (int32_t i = 1; i <= m.nr; ++i) {
        for (const auto& [c, v] : m.row(i)) {
            w.CO(p) = c;
            w.VO(p) = v;
            ++p;
        }
        w.RO(i + 1) = p;
    }
}

/// Reads work slot k back, checking its compressed-row layout on the way.
inline MapMatrix get_slot(int32_t k) {
    const auto& w = MOD_MATRICES::O_MTR(k);
    MapMatrix m(w.NR, w.NC);
    EXPECT_EQ(static_cast<long>(w.RO.size()), w.NR + 1L);
    EXPECT_EQ(static_cast<long>(w.VO.size()), w.NZ);
    EXPECT_EQ(static_cast<long>(w.CO.size()), w.NZ);
    EXPECT_EQ(w.RO(1), 1);
    EXPECT_EQ(w.RO(w.NR + 1), w.NZ + 1);
    for (int32_t i = 1; i <= w.NR; ++i) {
        int32_t prev = 0;
        for (int32_t p = w.RO(i); p < w.RO(i + 1); ++p) {
            EXPECT_GT(w.CO(p), prev) << "row " << i << " not ascending";
            prev = w.CO(p);
            m.row(i)[w.CO(p)] = w.VO(p);
        }
    }
    return m;
}

/// Reads a named matrix back, checking its layout.
inline MapMatrix get_named(const MOD_MATRICES::CRS_MATRIX& a, int32_t n) {
    MapMatrix m(n, n);
    EXPECT_EQ(static_cast<long>(a.ROW_P.size()), n + 1L);
    EXPECT_EQ(static_cast<long>(a.VAL.size()), a.NZ);
    EXPECT_EQ(static_cast<long>(a.COL.size()), a.NZ);
    for (int32_t i = 1; i <= n; ++i) {
        int32_t prev = 0;
        for (int32_t p = a.ROW_P(i); p < a.ROW_P(i + 1); ++p) {
            EXPECT_GT(a.COL(p), prev);
            prev = a.COL(p);
            m.row(i)[a.COL(p)] = a.VAL(p);
        }
    }
    return m;
}

/// A random n x m pattern with about `per_row` entries per row and values in
/// (-1, 1); with `diag` every row i <= m holds (i, i).
inline MapMatrix random_matrix(std::mt19937& g, int32_t n, int32_t m, int per_row, bool diag) {
    MapMatrix a(n, m);
    std::uniform_int_distribution<int32_t> col(1, m);
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    for (int32_t i = 1; i <= n; ++i) {
        for (int k = 0; k < per_row; ++k) a.row(i)[col(g)] = val(g);
        if (diag && i <= m) a.row(i)[i] = val(g);
    }
    return a;
}

/// Bitwise equality of two doubles (tells 0.0 from -0.0, NaN equal to itself).
inline bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

/// Both matrices hold the same positions with bitwise equal values.
inline ::testing::AssertionResult same_matrix(const MapMatrix& x, const MapMatrix& y) {
    if (x.nr != y.nr || x.nc != y.nc)
        return ::testing::AssertionFailure() << "shape " << x.nr << "x" << x.nc << " vs " << y.nr << "x" << y.nc;
    for (int32_t i = 1; i <= x.nr; ++i) {
        if (x.row(i).size() != y.row(i).size())
            return ::testing::AssertionFailure()
                   << "row " << i << " holds " << x.row(i).size() << " vs " << y.row(i).size() << " entries";
        for (const auto& [c, v] : x.row(i)) {
            auto it = y.row(i).find(c);
            if (it == y.row(i).end()) return ::testing::AssertionFailure() << "(" << i << "," << c << ") missing";
            if (!same_bits(v, it->second))
                return ::testing::AssertionFailure() << "(" << i << "," << c << "): " << v << " vs " << it->second;
        }
    }
    return ::testing::AssertionSuccess();
}

/// Runs `f`, expects a failure stop with a non-zero status, and returns the
/// console text written on the way.
template <class F>
std::string stop_text(F&& f) {
    ConsoleCapture cap;
    try {
        f();
    } catch (const RunStop& s) {
        EXPECT_NE(s.status(), 0);
        return cap.text();
    }
    ADD_FAILURE() << "no failure stop";
    return cap.text();
}

/// Clean sparse module and N_DOF = n for the test's lifetime.
class SparseGuard {
public:
    explicit SparseGuard(int32_t n_dof) {
        MOD_MATRICES::reset();
        MOD_DATA::N_DOF = n_dof;
    }
    ~SparseGuard() {
        MOD_MATRICES::reset();
        MOD_DATA::N_DOF = 0;
    }
    SparseGuard(const SparseGuard&) = delete;
    SparseGuard& operator=(const SparseGuard&) = delete;
};

/// Builds named matrix `target` of order N_DOF from `m` through the row store
/// (entries added in a shuffled order), silencing the statistics lines.
inline void build_named(MOD_MATRICES::CRS_MATRIX& target, const MapMatrix& m, std::mt19937& g) {
    std::vector<std::tuple<int32_t, int32_t, double>> e;
    for (int32_t i = 1; i <= m.nr; ++i)
        for (const auto& [c, v] : m.row(i)) e.emplace_back(i, c, v);
    std::shuffle(e.begin(), e.end(), g);
    ConsoleCapture quiet;
    ALL_MAT(0.01, "ALL");
    for (const auto& [i, c, v] : e) ASSEMBLY(i, c, v);
    ROW_STORE_TO_CRS(target, "    --> K_NZ:");
    ALL_MAT(0.01, "DAL");
}

} // namespace zuno::test
