#pragma once
// Hand-built one-element models for the point evaluators and the recovery
// routines: the element records, the assembly map, the coordinate tables and
// UNKNOWNS are filled directly.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_fem_integrals.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_math.hpp"
#include "mod/mod_postprocessing.hpp"
#include "test_util.hpp"

namespace fun_post_test {

using MOD_MATH::Mat3;
using MOD_MATH::Vec3;
using MOD_MATH::Voigt6;

inline void reset_all() {
    MOD_DATA::reset_model_tables();
    MOD_DATA::reset_elements();
    MOD_DATA::reset_materials();
    MOD_DATA::reset_run_vectors();
    MOD_POSTPROCESSING::reset();
    MOD_MANAGEMENT::reset();
    MOD_FEM_INTEGRALS::N_TYING = 0;
}

/// A test (of the kind `Base`) run in a scratch working folder with the
/// report files open, the program's tables reset before and after.
template <class Base = ::testing::Test>
class WithReportFiles : public Base {
protected:
    void SetUp() override {
        reset_all();
        dir_.make_output_folders();
        zuno::OPEN_REPORT_FILES();
    }
    void TearDown() override {
        zuno::CLOSE_REPORT_FILES();
        reset_all();
    }
    zuno::test::ScratchDir dir_;
};

inline Vec3 v3(double a, double b, double c) { return Vec3{{a, b, c}}; }

using MOD_MATH::transpose;

inline Vec3 mul(const Mat3& A, const Vec3& x) {
    Vec3 y;
    for (int i = 1; i <= 3; ++i) y(i) = A(i, 1) * x(1) + A(i, 2) * x(2) + A(i, 3) * x(3);
    return y;
}

inline Mat3 mul(const Mat3& A, const Mat3& B) {
    Mat3 C;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) C(i, j) = A(i, 1) * B(1, j) + A(i, 2) * B(2, j) + A(i, 3) * B(3, j);
    return C;
}

/// Right-handed rotation by `th` about the unit axis (a, b, c).
inline Mat3 rotation(double th, double a, double b, double c) {
    const double n = std::sqrt(a * a + b * b + c * c);
    return MOD_MATH::ROTATION_MAT(th, v3(a / n, b / n, c / n));
}

/// Engineering strains of the displacement gradient G (G(i, j) = du_i/dx_j).
inline Voigt6 eng_strain(const Mat3& G) {
    return Voigt6{{G(1, 1), G(2, 2), G(3, 3), G(1, 3) + G(3, 1), G(2, 3) + G(3, 2), G(1, 2) + G(2, 1)}};
}

/// A field of element-frame positions giving global displacement vectors.
using Field = std::function<Vec3(const Vec3&)>;

/// Description of a one-element model.
struct Model {
    int type = 101;              ///< element type code
    std::vector<Vec3> nodes;     ///< element-frame node positions (node 1 first)
    Mat3 R = Mat3::identity();   ///< forward rotation (element to global components)
    std::vector<int> kinds;      ///< node kinematics code per element node
    std::vector<int> nterms;     ///< Taylor term count per node (Taylor nodes)
    int sec_type = 201;          ///< section (beam) or thickness (plate) element type
    std::vector<Vec3> sec_nodes; ///< section node positions (element frame, relative to node 1)
    int block_size = 3;          ///< unknowns per block
    int lam = 1;                 ///< lamination of the section element

    /// First unknown of block (v, t), filled by build().
    std::vector<std::vector<int>> first;

    int family() const { return type / 100; }
    int n() const { return static_cast<int>(nodes.size()); }

    /// Fills the element records, the assembly map, UNKNOWNS (zero) and the
    /// coordinate tables (element-frame set); IE = ISE = ISEC_P = 1.
    void build() {
        using namespace MOD_DATA;
        const int nn = n();
        const int ns = static_cast<int>(sec_nodes.size());
        if (kinds.empty()) kinds.assign(nn, family() == 3 ? 2 : 1);
        if (nterms.empty()) nterms.assign(nn, 3);
        N_ELEM = 1;
        CONNECTIVITY.allocate(1, 30);
        CONNECTIVITY(1, 1) = type;
        N_NODES = nn;
        STRUCT_NODES.allocate(nn, 6);
        for (int k = 1; k <= nn; ++k) {
            CONNECTIVITY(1, 2 + k) = k;
            STRUCT_NODES(k, 1) = k;
            STRUCT_NODES(k, 5) = kinds[k - 1];
            STRUCT_NODES(k, 6) = 2; // an order above 1: the full lamina matrix
        }
        ELEM_INFO.allocate(1);
        ELEM_INFO_TYPE& el = ELEM_INFO(1);
        el.ROT_GLB = R;
        el.ROT_LOC = transpose(R);
        el.N_NODES_ELE = nn;
        el.N_ELEM_SEC = 1;
        el.N_NODES_SEC = family() == 3 ? 1 : ns;
        el.NODE.allocate(nn);
        ELEMENT_ASB.allocate(1);
        ELEMENT_ASB(1).I_INDEX.allocate(nn);
        first.assign(nn, {});
        int dof = 1;
        for (int v = 1; v <= nn; ++v) {
            NODE_TYPE& nd = el.NODE(v);
            nd.KIND = kinds[v - 1];
            nd.XYZ_LOC = nodes[v - 1];
            nd.XYZ_GLB = mul(R, nodes[v - 1]);
            nd.S_ELEM.allocate(1);
            S_ELEM_TYPE& se = nd.S_ELEM(1);
            se.SEC_TYPE = family() == 3 ? 401 : sec_type;
            se.SEC_LAM = lam;
            int blocks = 0;
            if (family() == 3) {
                se.SEC_NODES = 1;
                se.CONNECTIVITY.allocate(1);
                se.CONNECTIVITY(1) = 1;
                nd.N_TERMS = 1;
                blocks = 1;
            } else {
                se.SEC_NODES = ns;
                se.CONNECTIVITY.allocate(ns);
                for (int s = 1; s <= ns; ++s) se.CONNECTIVITY(s) = s;
                nd.S_NODE.allocate(ns);
                for (int s = 1; s <= ns; ++s) {
                    nd.S_NODE(s).XYZ_LOC = sec_nodes[s - 1];
                    nd.S_NODE(s).XYZ_GLB = mul(R, sec_nodes[s - 1]);
                }
                const bool taylor = nd.KIND == 1 || nd.KIND == 11;
                nd.N_TERMS = taylor ? nterms[v - 1] : ns;
                blocks = nd.N_TERMS;
            }
            auto& tau = ELEMENT_ASB(1).I_INDEX(v).TAU_INDEX;
            tau.allocate(blocks);
            for (int t = 1; t <= blocks; ++t) {
                tau(t).N_DOF_BLOCK = block_size;
                tau(t).DOF_FIRST = dof;
                tau(t).DOF_LAST = dof + block_size - 1;
                first[v - 1].push_back(dof);
                dof += block_size;
            }
        }
        N_DOF = dof - 1;
        UNKNOWNS.allocate(N_DOF);
        IE = 1;
        ISE = 1;
        I = 1;
        MOD_POSTPROCESSING::ISEC_P = 1;
        MOD_POSTPROCESSING::IE_P = 1;
        load_local();
    }

    /// Element-frame coordinate set in XYZ_ELE and XYZ_ELE_S.
    void load_local() const {
        using namespace MOD_DATA;
        XYZ_ELE.fill(0.0);
        XYZ_ELE_S.fill(0.0);
        for (int k = 1; k <= n(); ++k)
            for (int c = 1; c <= 3; ++c) XYZ_ELE(k, c) = nodes[k - 1](c);
        for (int s = 1; s <= static_cast<int>(sec_nodes.size()); ++s)
            for (int c = 1; c <= 3; ++c) XYZ_ELE_S(s, c) = sec_nodes[s - 1](c);
    }

    /// Global coordinate set (origin at node 1).
    void load_global() const {
        using namespace MOD_DATA;
        XYZ_ELE.fill(0.0);
        XYZ_ELE_S.fill(0.0);
        for (int k = 1; k <= n(); ++k) {
            const Vec3 g = mul(R, nodes[k - 1]);
            for (int c = 1; c <= 3; ++c) XYZ_ELE(k, c) = g(c);
        }
        for (int s = 1; s <= static_cast<int>(sec_nodes.size()); ++s) {
            const Vec3 g = mul(R, sec_nodes[s - 1]);
            for (int c = 1; c <= 3; ++c) XYZ_ELE_S(s, c) = g(c);
        }
    }

    void set_block(int v, int t, const Vec3& u) {
        const int b = first[v - 1][t - 1];
        for (int c = 1; c <= 3; ++c) MOD_DATA::UNKNOWNS(b + c - 1) = u(c);
    }
    void set_block_scalar(int v, int t, int offset, double s) { MOD_DATA::UNKNOWNS(first[v - 1][t - 1] + offset) = s; }

    /// Fills the blocks from a field that is linear in the element-frame
    /// position (exact for Taylor order 1 and for Lagrange expansions).
    void set_linear_field(const Field& u) {
        for (int v = 1; v <= n(); ++v) {
            const Vec3 p = nodes[v - 1];
            const int kind = kinds[v - 1];
            if (family() == 3) {
                set_block(v, 1, u(p));
            } else if (kind == 2 || kind == 12) {
                for (int s = 1; s <= static_cast<int>(sec_nodes.size()); ++s) {
                    Vec3 q = p;
                    if (family() == 1) {
                        q(1) += sec_nodes[s - 1](1);
                        q(3) += sec_nodes[s - 1](3);
                    } else {
                        q(3) += sec_nodes[s - 1](3);
                    }
                    set_block(v, s, u(q));
                }
            } else {
                const Vec3 u0 = u(p);
                set_block(v, 1, u0);
                auto diff = [&](int dir) {
                    Vec3 q = p;
                    q(dir) += 1.0;
                    const Vec3 u1 = u(q);
                    return v3(u1(1) - u0(1), u1(2) - u0(2), u1(3) - u0(3));
                };
                if (family() == 1) { // terms 1, x, z
                    if (nterms[v - 1] >= 2) set_block(v, 2, diff(1));
                    if (nterms[v - 1] >= 3) set_block(v, 3, diff(3));
                } else { // terms 1, z
                    if (nterms[v - 1] >= 2) set_block(v, 2, diff(3));
                }
            }
        }
    }

    /// Fills every unknown with reproducible pseudo-random values.
    void set_random(unsigned seed = 7) const {
        unsigned s = seed;
        for (int i = 1; i <= MOD_DATA::N_DOF; ++i) {
            s = s * 1103515245u + 12345u;
            MOD_DATA::UNKNOWNS(i) = static_cast<double>((s >> 8) % 2001) / 1000.0 - 1.0;
        }
    }
};

/// A field u_G(x_L) = A (R x_L) + c in global components, from the gradient A
/// in global axes: global strains are those of A, element-frame strains
/// those of R^T A R.
inline Field linear_global_field(const Mat3& A, const Mat3& R, const Vec3& c) {
    return [A, R, c](const Vec3& xl) {
        const Vec3 u = mul(A, mul(R, xl));
        return v3(u(1) + c(1), u(2) + c(2), u(3) + c(3));
    };
}

/// Nodes of the straight beam of `type` along the element y axis, length L.
inline std::vector<Vec3> beam_nodes(int type, double L) {
    const int n = type - 99;
    std::vector<Vec3> p;
    for (int k = 0; k < n; ++k) {
        // node order of the line types: ends first for 101..103 in the
        // Lagrange order -1, (interior), +1 mapped to 0..L
        p.push_back(v3(0.0, L * k / (n - 1), 0.0));
    }
    return p;
}

/// Q4 section nodes of a b x h rectangle centred on the axis (x, z).
inline std::vector<Vec3> q4_section(double b, double h) {
    return {v3(-b / 2, 0, -h / 2), v3(b / 2, 0, -h / 2), v3(b / 2, 0, h / 2), v3(-b / 2, 0, h / 2)};
}

} // namespace fun_post_test
