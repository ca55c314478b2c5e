// The tangent and secant stiffness builders of refined beams and the
// conversion of the secant stiffness into K_SEC.
//
// Both builders run on the element-loop driver with their own integration:
// no element or section integrals, the material after the section is
// entered. Per element they keep the point tables of every (section element,
// section rule) a node pair has asked for: the gradient of the displacement
// and the point matrices depend on the element, the section element and the
// points only, so they are formed once and shared by every node pair that
// takes the same rule, and each term pair's nucleus is one sum over the
// section points.
#include "matrices/nonlinear_stiffness.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "matrices/builder_loop.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/row_store.hpp"
#include "support/stop.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

using nonlinear::Kind;

/// The expansion of element node `node` of the visit's element on its
/// section element ISE, as the section rule reads it.
ExpansionNode pair_node(const builder::Visit& v, int32_t node, int32_t count) {
    const MOD_DATA::NODE_TYPE& nd = v.element->NODE(node);
    ExpansionNode e;
    e.kind = nd.KIND;
    e.order = nd.ORDER;
    e.count = count;
    return e;
}

/// The constitutive matrix of the visit as the nonlinear stiffness uses it.
Mat6 visit_material(const builder::Visit& v) {
    Mat6 c;
    for (int p = 1; p <= 6; ++p)
        for (int q = p; q <= 6; ++q) c(p, q) = (*v.C_SEL)(p, q);
    return nonlinear::symmetric_upper(c);
}

/// Position (0-based) of column c in row r of K, -1 when the row lacks it.
int32_t find_position(const MOD_MATRICES::CRS_MATRIX& K, int32_t r, int32_t c) {
    const int32_t* col = K.COL.data();
    int32_t lo = K.ROW_P(r) - 1, hi = K.ROW_P(r + 1) - 2;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (col[mid] < c) lo = mid + 1;
        else if (col[mid] > c) hi = mid - 1;
        else return mid;
    }
    return -1;
}

/// Smallest and largest global unknown of the m blocks b (displacement codes).
void block_range(const builder::Block* b, int32_t m, int32_t& lo, int32_t& hi) {
    lo = INT32_MAX;
    hi = INT32_MIN;
    for (int32_t t = 0; t < m; ++t)
        for (int a = 0; a < 3; ++a) {
            lo = std::min(lo, b[t].dof(a));
            hi = std::max(hi, b[t].dof(a));
        }
}

/// The point tables of section element ise under the rule of nps section
/// points, from `cache` or tabulated for the current element and kept there.
template <class Tables>
Tables& cached_points(std::vector<std::unique_ptr<Tables>>& cache, int32_t ise, int nps, int npt) {
    for (auto& t : cache)
        if (t->ise == ise && t->nps == nps) return *t;
    auto t = std::make_unique<Tables>();
    t->ise = ise;
    t->nps = nps;
    nonlinear::tabulate_points(MOD_DATA::IE, ise, npt, nps, MOD_DATA::XYZ_ELE, MOD_DATA::XYZ_ELE_S, t->points);
    cache.push_back(std::move(t));
    return *cache.back();
}

/// Whether the nonlinear stiffness integrates node pair (I, J) of the visit:
/// both nodes have terms on the section element and Taylor or Lagrange
/// kinematics.
bool integrated_pair(const builder::Visit& v, ExpansionNode& nI, ExpansionNode& nJ) {
    if (v.M_I < 1 || v.M_J < 1) return false;
    nI = pair_node(v, v.I, v.M_I);
    nJ = pair_node(v, v.J, v.M_J);
    return (nI.kind == 1 || nI.kind == 2) && (nJ.kind == 1 || nJ.kind == 2);
}

/// True when every unknown of row blocks `rows` (m_r of them) lies below
/// every unknown of column blocks `cols` (m_c): the entries they couple are
/// all below the diagonal.
bool below_diagonal(const builder::Block* rows, int32_t m_r, const builder::Block* cols, int32_t m_c) {
    int32_t rlo = 0, rhi = 0, clo = 0, chi = 0;
    block_range(rows, m_r, rlo, rhi);
    block_range(cols, m_c, clo, chi);
    return rlo > chi;
}

/// The builder of either stiffness on the driver: into the open row store,
/// or (the tangent) into the values of a matrix of fixed pattern, the entries
/// on and above the diagonal only, noting the non-zero entries the pattern
/// lacks.
class NonlinearBuilder {
public:
    explicit NonlinearBuilder(Kind k, MOD_MATRICES::CRS_MATRIX* target = nullptr,
                              std::vector<std::pair<int32_t, int32_t>>* missing = nullptr)
        : kind_(k), target_(target), missing_(missing) {}
    // Its point tables are its own (no copy for other threads).
    NonlinearBuilder(const NonlinearBuilder&) = delete;
    NonlinearBuilder& operator=(const NonlinearBuilder&) = delete;

    void element(const builder::Visit& v) {
        tables_.clear();
        npt_ = nonlinear::axial_points(v.type);
        R_ = v.frame();
    }

    bool pair(const builder::Visit& v) {
        ExpansionNode nI, nJ;
        if (!integrated_pair(v, nI, nJ)) return false;
        // A pair whose every row lies below every column of the pair fills
        // the lower triangle only: its mirror supplies it.
        if (target_ != nullptr && below_diagonal(v.blocks_J, v.M_J, v.blocks_I, v.M_I)) return false;
        const int32_t sec_type = v.element->NODE(1).S_ELEM(v.ISE).SEC_TYPE;
        const int nps = nonlinear::section_points(sec_type, nI, nJ);
        Tables& t = tables(v.ISE, nps);
        const Mat6 C = visit_material(v);
        if (!t.built || t.matrices.C != C) {
            t.matrices.build(kind_, t.points, C);
            t.built = true;
        }
        pair_.build(t.points, t.matrices, v.I, v.J, nI.kind, v.M_I, nJ.kind, v.M_J);
        return true;
    }

    void term(const builder::Visit& v) {
        if (target_ != nullptr && below_diagonal(v.row, 1, v.col, 1)) return;
        const MOD_MATH::Mat3 K =
            kind_ == Kind::TANGENT ? K_TAN_NUC(pair_, v.TAU, v.S, R_) : K_SEC_NUC(pair_, v.TAU, v.S, R_);
        if (target_ == nullptr) {
            builder::add_nucleus(v, K);
            return;
        }
        add_upper(v, K);
    }

private:
    /// Adds the entries of nucleus K on and above the diagonal into the
    /// target's values; a non-finite entry stops, a non-zero one outside the
    /// pattern is noted.
    void add_upper(const builder::Visit& v, const MOD_MATH::Mat3& K) {
        MOD_MATRICES::CRS_MATRIX& T = *target_;
        double* val = T.VAL.data();
        const int32_t* col = T.COL.data();
        for (int a = 0; a < 3; ++a) {
            const int32_t r = v.row->dof(a);
            int32_t p = -1;
            for (int b = 0; b < 3; ++b) {
                const int32_t c = v.col->dof(b);
                if (c < r) continue;
                const double k = builder::visit_sign(v) * K.a[a][b];
                if (!std::isfinite(k))
                    stop_with_message(" ERROR IN K_TN_MATRIX\n NON-FINITE VALUE FOR MATRIX " + T.NAME + " AT ROW " +
                                      std::to_string(r) + ", COLUMN " + std::to_string(c));
                // The block's columns usually follow one another in the row.
                if (p < 0 || p + 1 >= T.ROW_P(r + 1) - 1 || col[p + 1] != c) p = find_position(T, r, c);
                else ++p;
                if (p < 0) {
                    if (k != 0.0) missing_->emplace_back(r, c);
                    continue;
                }
                val[p] += k;
            }
        }
    }

    /// Point tables and point matrices of one section element and rule.
    struct Tables {
        int32_t ise = 0;
        int nps = 0;
        bool built = false;
        nonlinear::BeamPoints points;
        nonlinear::PointMatrices matrices;
    };

    Tables& tables(int32_t ise, int nps) { return cached_points(tables_, ise, nps, npt_); }

    Kind kind_;
    MOD_MATRICES::CRS_MATRIX* target_ = nullptr;
    std::vector<std::pair<int32_t, int32_t>>* missing_ = nullptr;
    int npt_ = 0;
    MOD_MATH::Mat3 R_;
    std::vector<std::unique_ptr<Tables>> tables_;
    nonlinear::PairTables pair_;
};

/// The pattern of the tangent on the driver: every entry of the 3x3 blocks
/// of each term pair of each node pair the builders integrate, into the open
/// row store as a stored zero together with its transposed entry. The
/// tangent of any displacement has no entry outside it.
class TangentPattern {
public:
    bool pair(const builder::Visit& v) {
        ExpansionNode nI, nJ;
        // The transposed pair stores what a pair below the diagonal holds.
        return integrated_pair(v, nI, nJ) && !below_diagonal(v.blocks_J, v.M_J, v.blocks_I, v.M_I);
    }

    void term(const builder::Visit& v) {
        for (int a = 0; a < 3; ++a) {
            const int32_t r = v.row->dof(a);
            for (int b = 0; b < 3; ++b) {
                const int32_t c = v.col->dof(b);
                ASSEMBLY(r, c, 0.0);
                if (c != r) ASSEMBLY(c, r, 0.0);
            }
        }
    }
};

/// The internal force K_SEC(u) u of the beam elements, formed without the
/// matrix. The secant nucleus of a node pair is linear in the column node's
/// displacement: summed over the column nodes I that share the pair's
/// section rule and material, it acts on the gradient of their part of the
/// displacement, and where every node of the element shares them (the usual
/// case) that part is the whole displacement and the point force is
/// B(H)^T S(H) with S the stress of the Green-Lagrange strain of H.
class SecantForce {
public:
    explicit SecantForce(Array1<double>& f) : f_(f) {}
    // Its point tables are its own (no copy for other threads).
    SecantForce(const SecantForce&) = delete;
    SecantForce& operator=(const SecantForce&) = delete;

    void element(const builder::Visit& v) {
        tables_.clear();
        groups_.clear();
        npt_ = nonlinear::axial_points(v.type);
        R_ = v.frame();
        Q_ = v.element->ROT_LOC;
    }

    /// Records the pair; the force follows at the element's end.
    bool pair(const builder::Visit& v) {
        ExpansionNode nI, nJ;
        if (!integrated_pair(v, nI, nJ)) return false;
        const int32_t sec_type = v.element->NODE(1).S_ELEM(v.ISE).SEC_TYPE;
        const int nps = nonlinear::section_points(sec_type, nI, nJ);
        Tables& t = tables(v.ISE, nps);
        const Mat6 C = visit_material(v);
        Group* g = nullptr;
        for (auto& x : groups_)
            if (x.J == v.J && x.ise == v.ISE && x.table == &t && x.C == C) g = &x;
        if (g == nullptr) {
            groups_.push_back(Group{});
            g = &groups_.back();
            g->J = v.J;
            g->ise = v.ISE;
            g->table = &t;
            g->C = C;
            g->kind_j = nJ.kind;
            for (int32_t s = 0; s < v.M_J; ++s)
                for (int a = 0; a < 3; ++a) g->rows.push_back(v.blocks_J[s].dof(a));
            for (int32_t s = 0; s < v.M_J; ++s) g->signs.push_back(v.blocks_J[s].sign);
        }
        g->columns.push_back(Column{v.I, nI.kind, v.M_I, v.blocks_I});
        return false;
    }

    void term(const builder::Visit&) {}

    void element_end(const builder::Visit& v) {
        for (const Group& g : groups_) {
            const Tables& t = *g.table;
            const nonlinear::BeamPoints& p = t.points;
            // One group for its row node and section element: the column
            // nodes are all the nodes whose displacement the gradient holds.
            int shared = 0;
            for (const Group& x : groups_) shared += x.J == g.J && x.ise == g.ise ? 1 : 0;
            const std::size_t npts = static_cast<std::size_t>(p.nsp) * static_cast<std::size_t>(p.npt);
            force_.assign(npts, MOD_MATH::Mat3{});
            if (shared == 1) {
                for (std::size_t q = 0; q < npts; ++q) force_[q] = nonlinear::point_internal_force(p.H[q], g.C);
            } else {
                partial_gradient(g, p);
                for (std::size_t q = 0; q < npts; ++q) {
                    const nonlinear::Mat9 A = nonlinear::secant_point_matrix(p.H[q], g.C);
                    const MOD_MATH::Mat3& D = part_[q];
                    for (int i = 0; i < 9; ++i) {
                        double sum = 0.0;
                        for (int j = 0; j < 9; ++j) sum += A.a[i][j] * D.a[j / 3][j % 3];
                        force_[q].a[i / 3][i % 3] = sum;
                    }
                }
            }
            // Row side: the gradient of F_S N_J against the point force.
            const int32_t m = static_cast<int32_t>(g.rows.size() / 3);
            for (int32_t S = 0; S < m; ++S) {
                double fl[3] = {0.0, 0.0, 0.0};
                for (int s = 0; s < p.nsp; ++s) {
                    const double *f0, *fx, *fz;
                    p.functions(g.kind_j, s, f0, fx, fz);
                    const double ws = p.wsec[static_cast<std::size_t>(s)];
                    for (int k = 0; k < p.npt; ++k) {
                        const double w = p.wax[static_cast<std::size_t>(k)] * ws;
                        const double n0 = p.n0[4 * static_cast<std::size_t>(k) + (g.J - 1)];
                        const double ny = p.ny[4 * static_cast<std::size_t>(k) + (g.J - 1)];
                        const double psi[3] = {w * (fx[S] * n0), w * (f0[S] * ny), w * (fz[S] * n0)};
                        const MOD_MATH::Mat3& P = force_[static_cast<std::size_t>(s) * p.npt + k];
                        for (int a = 0; a < 3; ++a) fl[a] += psi[0] * P.a[a][0] + psi[1] * P.a[a][1] + psi[2] * P.a[a][2];
                    }
                }
                for (int a = 0; a < 3; ++a) {
                    const double fg = R_.a[a][0] * fl[0] + R_.a[a][1] * fl[1] + R_.a[a][2] * fl[2];
                    if (!std::isfinite(fg))
                        stop_with_message(" ERROR IN K_SEC_FORCE: THE INTERNAL FORCE OF ELEMENT " +
                                          std::to_string(v.IE) + " IS NOT FINITE AT UNKNOWN " +
                                          std::to_string(g.rows[static_cast<std::size_t>(3 * S + a)]));
                    f_(g.rows[static_cast<std::size_t>(3 * S + a)]) += g.signs[static_cast<std::size_t>(S)] * fg;
                }
            }
        }
    }

private:
    struct Tables {
        int32_t ise = 0;
        int nps = 0;
        nonlinear::BeamPoints points;
    };
    /// A column node of a group: its kind, term count and blocks.
    struct Column {
        int32_t I = 0;
        int kind = 0;
        int32_t m = 0;
        const builder::Block* blocks = nullptr;
    };
    /// The pairs of one row node and section element that share a rule and a material.
    struct Group {
        int32_t J = 0, ise = 0;
        const Tables* table = nullptr;
        Mat6 C;
        int kind_j = 0;
        std::vector<int32_t> rows; ///< global unknowns of J's terms, three per term
        std::vector<double> signs; ///< the sign of each of J's terms (builder::Block::sign)
        std::vector<Column> columns;
    };

    Tables& tables(int32_t ise, int nps) { return cached_points(tables_, ise, nps, npt_); }

    /// part_ := the gradient of the displacement of the group's column nodes
    /// at every point of its rule (element axes).
    void partial_gradient(const Group& g, const nonlinear::BeamPoints& p) {
        const std::size_t npts = static_cast<std::size_t>(p.nsp) * static_cast<std::size_t>(p.npt);
        part_.assign(npts, MOD_MATH::Mat3{});
        for (const Column& c : g.columns) {
            std::vector<MOD_MATH::Vec3>& u = terms_;
            u.assign(static_cast<std::size_t>(c.m), MOD_MATH::Vec3{});
            for (int32_t t = 0; t < c.m; ++t) {
                const double sg = c.blocks[t].sign;
                const double g1 = sg * MOD_DATA::UNKNOWNS(c.blocks[t].dof(0));
                const double g2 = sg * MOD_DATA::UNKNOWNS(c.blocks[t].dof(1));
                const double g3 = sg * MOD_DATA::UNKNOWNS(c.blocks[t].dof(2));
                for (int a = 0; a < 3; ++a) u[static_cast<std::size_t>(t)].v[a] = Q_.a[a][0] * g1 + Q_.a[a][1] * g2 + Q_.a[a][2] * g3;
            }
            for (int s = 0; s < p.nsp; ++s) {
                const double *f0, *fx, *fz;
                p.functions(c.kind, s, f0, fx, fz);
                MOD_MATH::Vec3 U0, UX, UZ;
                for (int32_t t = 0; t < c.m; ++t)
                    for (int a = 0; a < 3; ++a) {
                        U0.v[a] += f0[t] * u[static_cast<std::size_t>(t)].v[a];
                        UX.v[a] += fx[t] * u[static_cast<std::size_t>(t)].v[a];
                        UZ.v[a] += fz[t] * u[static_cast<std::size_t>(t)].v[a];
                    }
                for (int k = 0; k < p.npt; ++k) {
                    const double n0 = p.n0[4 * static_cast<std::size_t>(k) + (c.I - 1)];
                    const double ny = p.ny[4 * static_cast<std::size_t>(k) + (c.I - 1)];
                    MOD_MATH::Mat3& D = part_[static_cast<std::size_t>(s) * p.npt + k];
                    for (int a = 0; a < 3; ++a) {
                        D.a[a][0] += n0 * UX.v[a];
                        D.a[a][1] += ny * U0.v[a];
                        D.a[a][2] += n0 * UZ.v[a];
                    }
                }
            }
        }
    }

    Array1<double>& f_;
    int npt_ = 0;
    MOD_MATH::Mat3 R_, Q_;
    std::vector<std::unique_ptr<Tables>> tables_;
    std::vector<Group> groups_;
    std::vector<MOD_MATH::Mat3> force_, part_;
    std::vector<MOD_MATH::Vec3> terms_; ///< a column node's term displacements (element axes)
};

/// The plan of both builders: beams only, their own integration.
builder::Plan nonlinear_plan(const char* name, const char* label) {
    builder::Plan plan{name, label};
    plan.element = builder::ElementIntegrals::NONE;
    plan.section = builder::SectionIntegrals::NONE;
    plan.material = builder::Material::AFTER_SECTION;
    plan.plates = false;
    plan.solids = false;
    return plan;
}

} // namespace

void K_TN_MATRIX() {
    const builder::Plan plan = nonlinear_plan("K_TN_MATRIX", "--> K_TAN MATRIX EVALUATION:");
    NonlinearBuilder b(Kind::TANGENT);
    builder::run(plan, b);
}

void K_TN_PATTERN() {
    builder::Plan plan = nonlinear_plan("K_TN_MATRIX", "--> K_TAN MATRIX EVALUATION:");
    plan.material = builder::Material::NONE;
    TangentPattern b;
    builder::run(plan, b);
}

void K_SC_MATRIX() {
    const builder::Plan plan = nonlinear_plan("K_SC_MATRIX", "--> K_SEC MATRIX EVALUATION:");
    NonlinearBuilder b(Kind::SECANT);
    builder::run(plan, b);
}

std::vector<std::pair<int32_t, int32_t>> K_TN_MATRIX_SYMMETRIC(MOD_MATRICES::CRS_MATRIX& K,
                                                               const std::vector<int32_t>& mirror) {
    std::vector<std::pair<int32_t, int32_t>> missing;
    K.VAL.fill(0.0);
    const builder::Plan plan = nonlinear_plan("K_TN_MATRIX", "--> K_TAN MATRIX EVALUATION:");
    NonlinearBuilder b(Kind::TANGENT, &K, &missing);
    builder::run(plan, b);
    double* val = K.VAL.data();
    for (int32_t r = 1; r <= K.NR; ++r)
        for (int32_t p = K.ROW_P(r) - 1; p < K.ROW_P(r + 1) - 1; ++p) {
            const int32_t m = mirror[static_cast<std::size_t>(p)];
            if (K.COL.data()[p] < r && m >= 0) val[p] = val[m];
        }
    return missing;
}

std::vector<int32_t> MIRROR_POSITIONS(const MOD_MATRICES::CRS_MATRIX& K) {
    std::vector<int32_t> m(static_cast<std::size_t>(std::max(K.NZ, 0)), -1);
    for (int32_t r = 1; r <= K.NR; ++r)
        for (int32_t p = K.ROW_P(r) - 1; p < K.ROW_P(r + 1) - 1; ++p) {
            const int32_t c = K.COL.data()[p];
            if (c >= 1 && c <= K.NR) m[static_cast<std::size_t>(p)] = find_position(K, c, r);
        }
    return m;
}

void K_SEC_FORCE(Array1<double>& f) {
    f.fill(0.0);
    const builder::Plan plan = nonlinear_plan("K_SC_MATRIX", "--> INTERNAL FORCE EVALUATION:");
    SecantForce b(f);
    builder::run(plan, b);
}

void K_SEC_ASSEMBLY() {
    ROW_STORE_TO_CRS(MOD_MATRICES::K_SEC, {});
    console::line(" K_SECANT OK");
}

} // namespace zuno
