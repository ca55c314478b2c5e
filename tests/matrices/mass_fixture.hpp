#pragma once
// Shared set-up of the mass, body-force and coupled-field tests: the mass
// build, rigid translations of a model's unknowns and the body-force build.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "integ/body_force_integration.hpp"
#include "matrices/body_force_vector.hpp"
#include "matrices/builder_loop.hpp"
#include "matrices/m_matrix.hpp"
#include "matrices/stiffness_fixture.hpp"
#include "matrices/stiffness_meshes.hpp"
#include "struct/input_processing.hpp"

namespace mass {

/// Clears the sets and nuclei of this layer besides the stiffness state.
inline void reset_field_state() {
    MOD_DATA::reset_field_nuclei();
    MOD_FEM_INTEGRALS::reset_body_force();
    MOD_ORV_INTEGRALS::reset_body_force();
    MOD_DATA::T_COST_FLAG = MOD_DATA::T_LINR_FLAG = MOD_DATA::T_DISK_FLAG = false;
    MOD_DATA::T_LOAD_PAR.fill(0.0);
}

/// A scratch working folder with the report files open, every table and
/// integral set empty, analysis 101 and every locking option "NONE".
class Run : public zuno::test::PrepRun {
public:
    Run() {
        stiff::reset_stiffness_state();
        reset_field_state();
        MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
        locks("NONE", "NONE", "NONE");
    }
    ~Run() {
        stiff::reset_stiffness_state();
        reset_field_state();
    }
    static void locks(const std::string& l1, const std::string& l2, const std::string& l3) {
        MOD_MANAGEMENT::LOCK_1D = l1;
        MOD_MANAGEMENT::LOCK_2D = l2;
        MOD_MANAGEMENT::LOCK_3D = l3;
    }
};

/// Sets the density of material 1.
inline void density(double rho) { MOD_DATA::MATERIALS(1, 12) = rho; }

/// Meshes a model with mesh under the locking option lock (every family),
/// gives it one material of density rho and prepares it.
inline void prepare_model(const std::function<void(stiff::Model&)>& mesh, const std::string& lock, double rho) {
    Run::locks(lock, lock, lock);
    stiff::Model m;
    mesh(m);
    m.commit();
    stiff::one_material(1000.0, 0.3);
    density(rho);
    stiff::prepare();
}

/// Builds M_MAT from the prepared model; returns the console text.
inline std::string build_m() {
    zuno::test::ConsoleCapture cap;
    MOD_MATRICES::M_MAT.release();
    zuno::ALL_MAT(0.1, "ALL", "M_MAT");
    zuno::M_MATRIX();
    zuno::M_MAT_ASSEMBLY();
    zuno::ALL_MAT(0.1, "DAL");
    return cap.text();
}

/// Run vectors and body-force vectors of the prepared model; returns the console text.
inline std::string build_bf(bool spin_loads_used = true) {
    zuno::test::ConsoleCapture cap;
    zuno::MATRIX_ALLOCATION();
    zuno::F_BF_VECTOR(spin_loads_used);
    return cap.text();
}

/// Unit rigid translation along axis a (1 x, 2 y, 3 z): 1 at component a of
/// the constant Taylor term of every Taylor node and of every section node of
/// every Lagrange node (partition of unity), 0 elsewhere.
inline std::vector<double> translation(int a) {
    using namespace MOD_DATA;
    std::vector<double> r(static_cast<std::size_t>(N_DOF), 0.0);
    for (int e = 1; e <= N_ELEM; ++e)
        for (int n = 1; n <= ELEM_INFO(e).N_NODES_ELE; ++n) {
            const auto& ti = ELEMENT_ASB(e).I_INDEX(n).TAU_INDEX;
            const long last = ELEM_INFO(e).NODE(n).KIND == 1 ? 1 : ti.size(1);
            for (long t = 1; t <= last; ++t) r[static_cast<std::size_t>(ti(t).DOF_FIRST + a - 2)] = 1.0;
        }
    return r;
}

/// u^T A v of a named matrix.
inline double form(const MOD_MATRICES::CRS_MATRIX& A, const std::vector<double>& u, const std::vector<double>& v) {
    double s = 0.0;
    for (int r = 1; r <= A.NR; ++r)
        for (int k = A.ROW_P(r); k < A.ROW_P(r + 1); ++k) s += u[r - 1] * A.VAL(k) * v[A.COL(k) - 1];
    return s;
}

/// A * v of a named matrix.
inline std::vector<double> apply(const MOD_MATRICES::CRS_MATRIX& A, const std::vector<double>& v) {
    std::vector<double> y(static_cast<std::size_t>(A.NR), 0.0);
    for (int r = 1; r <= A.NR; ++r)
        for (int k = A.ROW_P(r); k < A.ROW_P(r + 1); ++k) y[r - 1] += A.VAL(k) * v[A.COL(k) - 1];
    return y;
}

/// A run vector as a std::vector.
inline std::vector<double> values(const zuno::Array1<double>& v) {
    std::vector<double> out;
    for (long i = 1; i <= v.size(1); ++i) out.push_back(v(i));
    return out;
}

inline double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

/// Builds `out` on the element loop of `plan` with builder `b`: a matrix
/// assembled from per-visit routines, to set beside a builder's own.
template <class Builder>
void assemble_on_loop(const zuno::builder::Plan& plan, Builder& b, MOD_MATRICES::CRS_MATRIX& out) {
    zuno::test::ConsoleCapture cap;
    zuno::ALL_MAT(0.1, "ALL", "M_MAT");
    zuno::builder::run(plan, b);
    zuno::ROW_STORE_TO_CRS(out, "    --> NZ:");
    zuno::ALL_MAT(0.1, "DAL");
}

/// Two named matrices of one order agree entry by entry within `tol`.
inline void expect_same_matrix(const MOD_MATRICES::CRS_MATRIX& a, const MOD_MATRICES::CRS_MATRIX& b, double tol) {
    ASSERT_EQ(a.NR, b.NR);
    const std::vector<double> da = stiff::dense(a), db = stiff::dense(b);
    for (std::size_t k = 0; k < da.size(); ++k)
        ASSERT_NEAR(da[k], db[k], tol) << "entry " << k / a.NR + 1 << ", " << k % a.NR + 1;
}

} // namespace mass
