#pragma once
// Post meshes for the writer tests. The two-cell mesh is the one that
// tests/post/make_post_golden.py writes the expected files of (same values
// from the same expressions): three elements, element 1 with one section
// of no sub-elements, element 2 with two sections of one sub-element each
// (cells 1 and 2), element 3 without sections.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_postprocessing.hpp"
#include "post/post_static.hpp"
#include "test_util.hpp"

namespace zuno::test {

/// Expected files of the writer tests.
inline std::string post_golden(const std::string& name) { return std::string(ZUNO_TEST_DIR) + "/cases/post/" + name; }

/// Field slot f of node k of cell m of the two-cell mesh (0.0 where unset).
inline double two_cell_field(int m, int k, int nodes, int f) {
    const int p = nodes == 27 ? 3 : 2;
    const int r = k - 1;
    const int a = r / (p * p), b = (r / p) % p, c = r % p;
    const double n = static_cast<double>(nodes * (m - 1) + k);
    switch (f) {
    case 1: return -1.0 + 2.0 * a / (p - 1);
    case 2: return -1.0 + 2.0 * b / (p - 1);
    case 3: return -1.0 + 2.0 * c / (p - 1);
    case 4: return static_cast<double>(m - 1) + static_cast<double>(a) / static_cast<double>(p - 1);
    case 5: return -1.0 + 2.0 * static_cast<double>(b) / static_cast<double>(p - 1);
    case 6: return 2.0 + 0.25 * static_cast<double>(c) / static_cast<double>(p - 1);
    case 7: return 0.001 * n;
    case 8: return -0.5 * n / static_cast<double>(nodes);
    case 9: return 1.0e-7 * n;
    case 30: return n;
    case 31: return m == 2 ? 20.0 + n : 0.0;
    case 51: return -0.5 * n * 1.0e-3;
    case 58: return m == 1 ? 2.0 : 3.0;
    case 59: return m == 1 ? 1.0 : 2.9999999;
    case 60: return 3.0;
    default: break;
    }
    if (f >= 10 && f <= 15) return 1.0e-4 * static_cast<double>(f - 9) + 1.0e-6 * n;
    if (f >= 16 && f <= 21) {
        if (n == 1.0) return f == 16 ? 100.0 : 0.0; // uniaxial
        if (n == 2.0) return f == 21 ? 10.0 : 0.0;  // pure shear
        if (n == 3.0) return f <= 18 ? 50.0 : 0.0;  // hydrostatic
        const double v[6] = {1.5 * n, -0.25 * n, 3.0, 0.1 * n, -2.0, 0.75 * n};
        return v[f - 16];
    }
    return 0.0;
}

/// Builds the two-cell post mesh (cells = 2) or the empty one (cells = 0)
/// of `nodes` (27 or 8) nodes per sub-element, with its counts.
inline void build_post_mesh(int nodes, int cells) {
    using namespace MOD_POSTPROCESSING;
    MOD_POSTPROCESSING::reset();
    if (cells == 0) {
        ALLOCATE_ELEM_P(0);
        return;
    }
    ALLOCATE_ELEM_P(3);
    ALLOCATE_SEC(1, 1);
    ALLOCATE_SUB_NODES(1, 1, 0, nodes);
    ALLOCATE_SEC(2, 2);
    ALLOCATE_SEC(3, 0);
    for (int m = 1; m <= 2; ++m) {
        ALLOCATE_SUB_NODES(2, m, 1, nodes);
        auto& sub = ELEM_P(2).SEC(m).SUB_NODES;
        for (int k = 1; k <= nodes; ++k)
            for (int f = 1; f <= kPostFields; ++f) sub(1, k, f) = two_cell_field(m, k, nodes, f);
    }
    N_NODES_P = 2 * nodes;
    N_ELEM_P = 2;
}

/// Run state of a writer call: request 1 of a static analysis, '/' as separator.
inline void set_request(int32_t analysis = 101, int32_t request = 1) {
    MOD_MANAGEMENT::reset();
    MOD_MANAGEMENT::ANALYSIS_TYPE = analysis;
    MOD_MANAGEMENT::SEP = '/';
    MOD_POSTPROCESSING::I_POST_3D = request;
}

/// A model for the builder: one element per (type code, section count);
/// section element s of every element has type 100 + s, material 4 + s and
/// lamination 10 + s. POST_3D is allocated with all rows 0.
inline void set_post_model(const std::vector<std::pair<int32_t, int32_t>>& elements) {
    using namespace MOD_DATA;
    reset_model_tables();
    reset_elements();
    N_ELEM = static_cast<int32_t>(elements.size());
    CONNECTIVITY.allocate(N_ELEM, 30);
    ELEM_INFO.allocate(N_ELEM);
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        const auto [type, n_sec] = elements[e - 1];
        CONNECTIVITY(e, 1) = type;
        auto& info = ELEM_INFO(e);
        info.N_ELEM_SEC = n_sec;
        info.NODE.allocate(1);
        info.NODE(1).S_ELEM.allocate(n_sec);
        for (int32_t s = 1; s <= n_sec; ++s) {
            info.NODE(1).S_ELEM(s).SEC_TYPE = 100 + s;
            info.NODE(1).S_ELEM(s).SEC_MAT = 4 + s;
            info.NODE(1).S_ELEM(s).SEC_LAM = 10 + s;
        }
    }
    POST_3D.allocate(15, 12);
}

/// Sets request row b: format, frame, the nine subdivision counts (columns
/// 3 to 11) and the node count.
inline void set_post_row(int32_t b, int32_t format, int32_t frame, const std::vector<int32_t>& counts, int32_t nodes) {
    using MOD_DATA::POST_3D;
    POST_3D(b, 1) = format;
    POST_3D(b, 2) = frame;
    for (int c = 0; c < 9; ++c) POST_3D(b, 3 + c) = counts.at(c);
    POST_3D(b, 12) = nodes;
    MOD_DATA::N_POST_3D = std::max(MOD_DATA::N_POST_3D, b);
}

/// A stand-in field recovery: positions from the natural coordinates, each
/// section of each element a box of its own (x along direction 1, y along
/// 2, z along 3), displacement x of 0.001 times the node number.
inline void positions_from_natural(int32_t, int32_t, int32_t) {
    using namespace MOD_POSTPROCESSING;
    auto& sub = ELEM_P(IE_P).SEC(ISEC_P).SUB_NODES;
    for (int32_t k = 1; k <= N_SUB_NODES; ++k) {
        sub(I_SUB_P, k, 4) = sub(I_SUB_P, k, 1) + 3.0 * (IE_P - 1);
        sub(I_SUB_P, k, 5) = sub(I_SUB_P, k, 2) + 3.0 * (ISEC_P - 1);
        sub(I_SUB_P, k, 6) = sub(I_SUB_P, k, 3);
        sub(I_SUB_P, k, 7) = 0.001 * sub(I_SUB_P, k, 30);
    }
}

/// Installs a field recovery step for the scope's lifetime.
class RecoveryStepScope {
public:
    explicit RecoveryStepScope(PostRecoveryStep step) { set_post_recovery_step(step); }
    ~RecoveryStepScope() { set_post_recovery_step(nullptr); }
    RecoveryStepScope(const RecoveryStepScope&) = delete;
    RecoveryStepScope& operator=(const RecoveryStepScope&) = delete;
};

} // namespace zuno::test
