// The fundamental nucleus of the elastic stiffness for every element family
// and locking treatment, generated from the strain-displacement table of the
// family: each strain that a displacement component enters is named by the
// derivative it takes of the expansion function (0, X, Z) and of the shape
// function (0, X, Y, Z), and, under MITC, by the tying group whose
// interpolation replaces its shape factor.
//
// A product pairs a row-side strain p of component a with a column-side
// strain q of component b. Its element factor is
//   both plain:            N<c><d>(I, J), the reduced twin when q is one of
//                          the family's reduced shears (plain branches only);
//   column interpolated:   sum_k T<g,c>(k, I) * M<g>N<d>(k, J);
//   row interpolated:      sum_k N<c>M<h>(I, k) * T<h,d>(k, J);
//   both interpolated:     sum_k sum_l T<g,c>(k, I) * T<h,d>(l, J) * M<g>M<h>(k, l);
// with c the column side's letter, d the row side's, T the tying-point values.
#include <array>
#include <cmath>
#include <string>

#include "integ/integration.hpp"
#include "matrices/builder_loop.hpp"
#include "matrices/k_uu_matrix.hpp"
#include "mod/element_types.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_fem_integrals.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_orv_integrals.hpp"
#include "support/stop.hpp"

namespace zuno::stiffness {

namespace {

using MOD_MATH::Mat3;

// Derivative letters.
constexpr int8_t L0 = 0, LX = 1, LY = 2, LZ = 3;

/// One strain that a displacement component enters: Voigt number, letter of
/// the expansion factor, letter of the shape factor, tying group (0 plain).
struct Op {
    int8_t p, f, n, g;
};
using Ops = Op[3][3]; // [component][the three strains]

// Beam: axis y, section x-z; expansion letters 0, X, Z; shape letters 0, Y.
constexpr Ops kBeam = {{{1, LX, L0, 0}, {4, LZ, L0, 0}, {6, L0, LY, 0}},
                       {{2, L0, LY, 0}, {5, LZ, L0, 0}, {6, LX, L0, 0}},
                       {{3, LZ, L0, 0}, {4, LX, L0, 0}, {5, L0, LY, 0}}};
// Beam under MITC: the transverse shears yz and xy interpolated (one group).
constexpr Ops kBeamMitc = {{{1, LX, L0, 0}, {4, LZ, L0, 0}, {6, L0, LY, 1}},
                           {{2, L0, LY, 0}, {5, LZ, L0, 1}, {6, LX, L0, 1}},
                           {{3, LZ, L0, 0}, {4, LX, L0, 0}, {5, L0, LY, 1}}};
// Plate: mid-surface x-y, thickness z; expansion letters 0, Z; shape 0, X, Y.
constexpr Ops kPlate = {{{1, L0, LX, 0}, {4, LZ, L0, 0}, {6, L0, LY, 0}},
                        {{2, L0, LY, 0}, {5, LZ, L0, 0}, {6, L0, LX, 0}},
                        {{3, LZ, L0, 0}, {4, L0, LX, 0}, {5, L0, LY, 0}}};
// Four-node plate under MITC: xz in group 1, yz in group 2.
constexpr Ops kPlateMitc4 = {{{1, L0, LX, 0}, {4, LZ, L0, 1}, {6, L0, LY, 0}},
                             {{2, L0, LY, 0}, {5, LZ, L0, 2}, {6, L0, LX, 0}},
                             {{3, LZ, L0, 0}, {4, L0, LX, 1}, {5, L0, LY, 2}}};
// Nine-node plate under MITC: xy in group 1, xx and xz in group 2, yy and yz in group 3.
constexpr Ops kPlateMitc9 = {{{1, L0, LX, 2}, {4, LZ, L0, 2}, {6, L0, LY, 1}},
                             {{2, L0, LY, 3}, {5, LZ, L0, 3}, {6, L0, LX, 1}},
                             {{3, LZ, L0, 0}, {4, L0, LX, 2}, {5, L0, LY, 3}}};
// Solid: no expansion; shape letters X, Y, Z.
constexpr Ops kSolid = {{{1, L0, LX, 0}, {4, L0, LZ, 0}, {6, L0, LY, 0}},
                        {{2, L0, LY, 0}, {5, L0, LZ, 0}, {6, L0, LX, 0}},
                        {{3, L0, LZ, 0}, {4, L0, LX, 0}, {5, L0, LY, 0}}};
// Solid under MITC: xz in group 1, yz in group 2, xy in group 3.
constexpr Ops kSolidMitc = {{{1, L0, LX, 0}, {4, L0, LZ, 1}, {6, L0, LY, 3}},
                            {{2, L0, LY, 0}, {5, L0, LZ, 2}, {6, L0, LX, 3}},
                            {{3, L0, LZ, 0}, {4, L0, LX, 1}, {5, L0, LY, 2}}};

/// One product of the nucleus.
struct Product {
    int8_t a, b;   ///< entry (0-based)
    int8_t p, q;   ///< row-side and column-side strain (1-based Voigt)
    int8_t slot;   ///< expansion-integral slot
    int8_t cg, cl; ///< column side: group, shape letter
    int8_t rg, rl; ///< row side: group, shape letter
    bool reduced;  ///< reduced twin of a plain element integral
};

/// One term of an entry of the coefficient matrices: product k times the
/// constitutive entry c[ci / 6][ci % 6].
struct Term {
    int8_t k, ci;
};

/// The products of a branch, and the same products gathered by the entry
/// they add into: entry e = 9 slot + 3 a + b takes terms[first[e] ..
/// first[e + 1]) in the order of the products, so that it is summed in
/// registers in the order the products list them.
struct Scheme {
    std::vector<Product> products;
    std::vector<Term> terms;
    std::array<int16_t, 82> first{};
};

/// Fills the scheme's terms from its products.
void gather_terms(Scheme& s) {
    s.terms.clear();
    s.first.fill(0);
    for (int e = 0; e < 81; ++e) {
        s.first[static_cast<std::size_t>(e)] = static_cast<int16_t>(s.terms.size());
        for (std::size_t k = 0; k < s.products.size(); ++k) {
            const Product& pr = s.products[k];
            if (9 * pr.slot + 3 * pr.a + pr.b != e) continue;
            const int lo = pr.p < pr.q ? pr.p : pr.q;
            const int hi = pr.p < pr.q ? pr.q : pr.p;
            s.terms.push_back(Term{static_cast<int8_t>(k), static_cast<int8_t>(6 * (lo - 1) + (hi - 1))});
        }
    }
    s.first[81] = static_cast<int16_t>(s.terms.size());
}

int slot_of(Branch b, int8_t fc, int8_t fr) {
    switch (b) {
    case Branch::BEAM_PLAIN:
    case Branch::BEAM_MITC: {
        auto idx = [](int8_t l) { return l == L0 ? 0 : l == LX ? 1 : 2; };
        return 3 * idx(fc) + idx(fr);
    }
    case Branch::PLATE_PLAIN:
    case Branch::PLATE_MITC4:
    case Branch::PLATE_MITC9: return 2 * (fc == LZ ? 1 : 0) + (fr == LZ ? 1 : 0);
    default: return 0;
    }
}

Scheme make_scheme(Branch b) {
    Scheme s;
    const Ops* ops = nullptr;
    bool plain = false;
    StrainRange reduced; // reduced column-side shears of a plain branch
    switch (b) {
    case Branch::BEAM_PLAIN:
        ops = &kBeam;
        plain = true;
        reduced = seli_reduced_strains(ElementFamily::BEAM);
        break;
    case Branch::BEAM_MITC: ops = &kBeamMitc; break;
    case Branch::PLATE_PLAIN:
        ops = &kPlate;
        plain = true;
        reduced = seli_reduced_strains(ElementFamily::PLATE);
        break;
    case Branch::PLATE_MITC4: ops = &kPlateMitc4; break;
    case Branch::PLATE_MITC9: ops = &kPlateMitc9; break;
    case Branch::SOLID_PLAIN:
        ops = &kSolid;
        plain = true;
        reduced = seli_reduced_strains(ElementFamily::SOLID);
        break;
    case Branch::SOLID_MITC: ops = &kSolidMitc; break;
    case Branch::ZERO: return s;
    }
    for (int8_t bb = 0; bb < 3; ++bb)
        for (const Op& col : (*ops)[bb])
            for (int8_t aa = 0; aa < 3; ++aa)
                for (const Op& row : (*ops)[aa]) {
                    Product pr{};
                    pr.a = aa;
                    pr.b = bb;
                    pr.p = row.p;
                    pr.q = col.p;
                    pr.slot = static_cast<int8_t>(slot_of(b, col.f, row.f));
                    pr.cg = col.g;
                    pr.cl = col.n;
                    pr.rg = row.g;
                    pr.rl = row.n;
                    pr.reduced = plain && reduced.holds(col.p);
                    s.products.push_back(pr);
                }
    gather_terms(s);
    return s;
}

const Scheme& scheme(Branch b) {
    static const Scheme schemes[8] = {make_scheme(Branch::ZERO),        make_scheme(Branch::BEAM_PLAIN),
                                      make_scheme(Branch::BEAM_MITC),   make_scheme(Branch::PLATE_PLAIN),
                                      make_scheme(Branch::PLATE_MITC4), make_scheme(Branch::PLATE_MITC9),
                                      make_scheme(Branch::SOLID_PLAIN), make_scheme(Branch::SOLID_MITC)};
    return schemes[static_cast<int>(b)];
}

/// Unchecked view of one integral array (row-major, leading dimension ld),
/// optionally read with its subscripts exchanged. A view without array reads 0.
struct View {
    const double* p = nullptr;
    int ld = 0;
    bool tr = false;
    double operator()(int i, int j) const {
        if (p == nullptr) return 0.0;
        return tr ? p[(j - 1) * ld + (i - 1)] : p[(i - 1) * ld + (j - 1)];
    }
};
template <int R, int C>
View view(const zuno::FixedMat<R, C>& m, bool transposed = false) {
    return View{m.data(), C, transposed};
}

/// The arrays that the element factors of one branch read.
struct Views {
    View N[4][4], NR[4][4]; ///< plain element integrals by letters (column side first)
    View T[4][4];           ///< tying values by group and letter, (k, node)
    View MN[4][4];          ///< M<g>N<d>(k, node)
    View NM[4][4];          ///< N<c>M<h>(node, k)
    View MM[4][4];          ///< M<g>M<h>(k, l)
    int ntying = 0;
    int max_nodes = 0; ///< largest node subscript the arrays hold
    int max_tying = 0; ///< largest tying subscript the arrays hold
};

/// The plain element integrals of a beam (letters 0 and Y) and, under MITC,
/// its tying values and MITC integrals (one group: the transverse shears).
void beam_views(const builder::Integrals& sets, bool mitc, Views& v) {
    using namespace MOD_FEM_INTEGRALS;
    const SET_1D& s = *sets.beam;
    v.N[L0][L0] = view(s.N00);
    v.N[L0][LY] = view(s.N0Y);
    v.N[LY][L0] = view(s.NY0);
    v.N[LY][LY] = view(s.NYY);
    v.NR[L0][L0] = view(s.N00R);
    v.NR[L0][LY] = view(s.N0YR);
    v.NR[LY][L0] = view(s.NY0R);
    v.NR[LY][LY] = view(s.NYYR);
    v.max_nodes = 4;
    if (!mitc) return;
    const MITC_SET_1D& m = *sets.mitc_beam;
    v.T[1][L0] = view(m.N_TP);
    v.T[1][LY] = view(m.NY_TP);
    v.MN[1][L0] = view(m.MN00);
    v.MN[1][LY] = view(m.MN0Y);
    v.NM[1][L0] = view(m.NM00);
    v.NM[1][LY] = view(m.NMY0);
    v.MM[1][1] = view(m.MM00);
    v.ntying = N_TYING;
    v.max_tying = 4;
}

/// The plain element integrals of a plate (letters 0, X, Y) and, under MITC,
/// the tying values and MITC integrals of its three groups.
void plate_views(const builder::Integrals& sets, bool mitc, Views& v) {
    using namespace MOD_FEM_INTEGRALS;
    const SET_2D& s = *sets.plate;
    const M16* plain[3][3] = {{&s.N00, &s.N0X, &s.N0Y}, {&s.NX0, &s.NXX, &s.NXY}, {&s.NY0, &s.NYX, &s.NYY}};
    const M16* reduced[3][3] = {{&s.N00R, &s.N0XR, &s.N0YR}, {&s.NX0R, &s.NXXR, &s.NXYR}, {&s.NY0R, &s.NYXR, &s.NYYR}};
    for (int c = L0; c <= LY; ++c)
        for (int d = L0; d <= LY; ++d) {
            v.N[c][d] = view(*plain[c][d]);
            v.NR[c][d] = view(*reduced[c][d]);
        }
    v.max_nodes = 16;
    if (!mitc) return;
    const MITC_SET_2D& m = *sets.mitc_plate;
    const zuno::FixedMat<6, 9>* tying[3][3] = {
        {&m.N_TPM1, &m.NX_TPM1, &m.NY_TPM1}, {&m.N_TPM2, &m.NX_TPM2, &m.NY_TPM2}, {&m.N_TPM3, &m.NX_TPM3, &m.NY_TPM3}};
    for (int g = 1; g <= 3; ++g)
        for (int d = L0; d <= LY; ++d) v.T[g][d] = view(*tying[g - 1][d]);
    v.MN[1][L0] = view(m.M1N);
    v.MN[2][L0] = view(m.M2N);
    v.MN[3][L0] = view(m.M3N);
    v.MN[1][LX] = view(m.M1NX);
    v.MN[1][LY] = view(m.M1NY);
    v.MN[2][LX] = view(m.M2NX);
    v.MN[2][LY] = view(m.M2NY);
    v.NM[1][L0] = view(m.NM1);
    v.NM[2][L0] = view(m.NM2);
    v.NM[3][L0] = view(m.NM3);
    v.NM[1][LX] = view(m.NXM1);
    v.NM[1][LY] = view(m.NYM1);
    // The set has no node-first arrays of group 2: the same integrals
    // are read from M2NX and M2NY with the subscripts exchanged.
    v.NM[2][LX] = view(m.M2NX, true);
    v.NM[2][LY] = view(m.M2NY, true);
    const M16* mm[3][3] = {{&m.M1M1, &m.M1M2, &m.M1M3}, {&m.M2M1, &m.M2M2, &m.M2M3}, {&m.M3M1, &m.M3M2, &m.M3M3}};
    for (int g = 1; g <= 3; ++g)
        for (int h = 1; h <= 3; ++h) v.MM[g][h] = view(*mm[g - 1][h - 1]);
    v.ntying = N_TYING;
    v.max_nodes = 9; // the tying-value and derivative arrays hold nine nodes
    v.max_tying = 6;
}

/// The plain element integrals of a solid (letters 0, X, Y, Z) and, under
/// MITC, the tying values and MITC integrals of its three groups.
void solid_views(const builder::Integrals& sets, bool mitc, Views& v) {
    using namespace MOD_FEM_INTEGRALS;
    const SET_3D& s = *sets.solid;
    const M27* plain[4][4] = {{&s.N00, &s.N0X, &s.N0Y, &s.N0Z},
                              {&s.NX0, &s.NXX, &s.NXY, &s.NXZ},
                              {&s.NY0, &s.NYX, &s.NYY, &s.NYZ},
                              {&s.NZ0, &s.NZX, &s.NZY, &s.NZZ}};
    const M27* reduced[4][4] = {{&s.N00R, &s.N0XR, &s.N0YR, &s.N0ZR},
                                {&s.NX0R, &s.NXXR, &s.NXYR, &s.NXZR},
                                {&s.NY0R, &s.NYXR, &s.NYYR, &s.NYZR},
                                {&s.NZ0R, &s.NZXR, &s.NZYR, &s.NZZR}};
    for (int c = L0; c <= LZ; ++c)
        for (int d = L0; d <= LZ; ++d) {
            v.N[c][d] = view(*plain[c][d]);
            v.NR[c][d] = view(*reduced[c][d]);
        }
    v.max_nodes = 27;
    if (!mitc) return;
    const MITC_SET_3D& m = *sets.mitc_solid;
    v.T[1][LX] = view(m.NX_TPM1);
    v.T[1][LZ] = view(m.NZ_TPM1);
    v.T[2][LY] = view(m.NY_TPM2);
    v.T[2][LZ] = view(m.NZ_TPM2);
    v.T[3][LX] = view(m.NX_TPM3);
    v.T[3][LY] = view(m.NY_TPM3);
    const M27* mn[3][3] = {{&m.M1NX, &m.M1NY, &m.M1NZ}, {&m.M2NX, &m.M2NY, &m.M2NZ}, {&m.M3NX, &m.M3NY, &m.M3NZ}};
    const M27* nm[3][3] = {{&m.NXM1, &m.NYM1, &m.NZM1}, {&m.NXM2, &m.NYM2, &m.NZM2}, {&m.NXM3, &m.NYM3, &m.NZM3}};
    const M27* mm[3][3] = {{&m.M1M1, &m.M1M2, &m.M1M3}, {&m.M2M1, &m.M2M2, &m.M2M3}, {&m.M3M1, &m.M3M2, &m.M3M3}};
    for (int g = 1; g <= 3; ++g)
        for (int d = 1; d <= 3; ++d) {
            v.MN[g][d] = view(*mn[g - 1][d - 1]);
            v.NM[g][d] = view(*nm[g - 1][d - 1]);
            v.MM[g][d] = view(*mm[g - 1][d - 1]);
        }
    v.ntying = N_TYING;
    v.max_tying = 27;
}

/// The arrays that the element factors of branch b read, from the element
/// integral sets of the element.
Views views_of(Branch b, const builder::Integrals& sets) {
    Views v;
    switch (b) {
    case Branch::BEAM_PLAIN: beam_views(sets, false, v); break;
    case Branch::BEAM_MITC: beam_views(sets, true, v); break;
    case Branch::PLATE_PLAIN: plate_views(sets, false, v); break;
    case Branch::PLATE_MITC4:
    case Branch::PLATE_MITC9: plate_views(sets, true, v); break;
    case Branch::SOLID_PLAIN: solid_views(sets, false, v); break;
    case Branch::SOLID_MITC: solid_views(sets, true, v); break;
    case Branch::ZERO: break;
    }
    return v;
}

/// Element factor of one product for the node pair (I, J).
double element_factor(const Views& v, const Product& pr, int I, int J) {
    const int nt = v.ntying;
    if (pr.cg == 0 && pr.rg == 0) return (pr.reduced ? v.NR : v.N)[pr.cl][pr.rl](I, J);
    double sum = 0.0;
    if (pr.cg != 0 && pr.rg == 0) {
        const View& t = v.T[pr.cg][pr.cl];
        const View& mn = v.MN[pr.cg][pr.rl];
        for (int k = 1; k <= nt; ++k) sum += t(k, I) * mn(k, J);
    } else if (pr.cg == 0) {
        const View& nm = v.NM[pr.rg][pr.cl];
        const View& t = v.T[pr.rg][pr.rl];
        for (int k = 1; k <= nt; ++k) sum += nm(I, k) * t(k, J);
    } else {
        const View& tc = v.T[pr.cg][pr.cl];
        const View& tr = v.T[pr.rg][pr.rl];
        const View& mm = v.MM[pr.cg][pr.rg];
        for (int k = 1; k <= nt; ++k) {
            const double ck = tc(k, I);
            for (int l = 1; l <= nt; ++l) sum += (ck * tr(l, J)) * mm(k, l);
        }
    }
    return sum;
}

[[noreturn]] void subscript_stop(const char* what, int value, int limit) {
    stop_with_message(std::string(" ERROR IN K_NUC_U\n ") + what + " " + std::to_string(value) +
                      " OUTSIDE THE INTEGRAL ARRAYS (1.." + std::to_string(limit) + ")");
}

} // namespace

Branch branch_of(int32_t type) {
    using MOD_MANAGEMENT::LOCK_1D;
    using MOD_MANAGEMENT::LOCK_2D;
    using MOD_MANAGEMENT::LOCK_3D;
    auto plain = [](LockOption o) { return o == LockOption::NONE || o == LockOption::REDI || o == LockOption::SELI; };
    switch (element_family(type)) {
    case ElementFamily::BEAM: {
        const LockOption o = lock_option(LOCK_1D);
        if (plain(o)) return Branch::BEAM_PLAIN;
        if (o == LockOption::MITC) return Branch::BEAM_MITC;
        break;
    }
    case ElementFamily::PLATE: {
        const LockOption o = lock_option(LOCK_2D);
        if (plain(o)) return Branch::PLATE_PLAIN;
        if (o == LockOption::MITC) {
            if (type == 201) return Branch::PLATE_MITC4;
            if (type == 202) return Branch::PLATE_MITC9;
        }
        break;
    }
    case ElementFamily::SOLID: {
        const LockOption o = lock_option(LOCK_3D);
        if (plain(o)) return Branch::SOLID_PLAIN;
        if (o == LockOption::MITC) return Branch::SOLID_MITC;
        break;
    }
    case ElementFamily::OTHER: break;
    }
    return Branch::ZERO;
}

int expansion_slots(Branch b) {
    switch (b) {
    case Branch::BEAM_PLAIN:
    case Branch::BEAM_MITC: return 9;
    case Branch::PLATE_PLAIN:
    case Branch::PLATE_MITC4:
    case Branch::PLATE_MITC9: return 4;
    case Branch::SOLID_PLAIN:
    case Branch::SOLID_MITC: return 1;
    case Branch::ZERO: return 0;
    }
    return 0;
}

int product_count(Branch b) { return static_cast<int>(scheme(b).products.size()); }

void pair_element_factors(Branch b, const builder::Integrals& sets, int32_t I, int32_t J, std::vector<double>& ef) {
    const Scheme& s = scheme(b);
    ef.resize(s.products.size());
    if (s.products.empty()) return;
    const Views v = views_of(b, sets);
    if (I < 1 || I > v.max_nodes) subscript_stop("ELEMENT NODE I =", I, v.max_nodes);
    if (J < 1 || J > v.max_nodes) subscript_stop("ELEMENT NODE J =", J, v.max_nodes);
    if (v.ntying > v.max_tying) subscript_stop("TYING POINT", v.ntying, v.max_tying);
    for (std::size_t k = 0; k < s.products.size(); ++k) ef[k] = element_factor(v, s.products[k], I, J);
}

void element_factors(Branch b, const builder::Integrals& sets, int32_t nn, std::vector<double>& ef) {
    const Scheme& s = scheme(b);
    const std::size_t np = s.products.size();
    ef.resize(np * static_cast<std::size_t>(nn > 0 ? nn * nn : 0));
    if (np == 0 || nn < 1) return;
    const Views v = views_of(b, sets);
    if (nn > v.max_nodes) subscript_stop("ELEMENT NODE", nn, v.max_nodes);
    if (v.ntying > v.max_tying) subscript_stop("TYING POINT", v.ntying, v.max_tying);
    // A product of two plainly taken strains is one entry of one array: its
    // address and strides are resolved once per element, not once per pair.
    struct Direct {
        const double* p = nullptr; ///< null: an interpolated product (or an absent array, read as 0)
        int si = 0, sj = 0;        ///< value at (I, J): p[(I-1) si + (J-1) sj]
        bool plain = false;
    };
    std::array<Direct, 81> direct{};
    if (np > direct.size()) subscript_stop("PRODUCT", static_cast<int>(np), static_cast<int>(direct.size()));
    for (std::size_t k = 0; k < np; ++k) {
        const Product& pr = s.products[k];
        if (pr.cg != 0 || pr.rg != 0) continue;
        const View& w = (pr.reduced ? v.NR : v.N)[pr.cl][pr.rl];
        direct[k] = Direct{w.p, w.tr ? 1 : w.ld, w.tr ? w.ld : 1, true};
    }
    double* out = ef.data();
    for (int I = 1; I <= nn; ++I)
        for (int J = 1; J <= nn; ++J)
            for (std::size_t k = 0; k < np; ++k) {
                const Direct& d = direct[k];
                if (d.plain) *out++ = d.p != nullptr ? d.p[(I - 1) * d.si + (J - 1) * d.sj] : 0.0;
                else *out++ = element_factor(v, s.products[k], I, J);
            }
}

void element_sources(Branch b, const builder::Integrals& sets, int32_t nn, ElementSources& out) {
    // Read for an array the element does not have: every factor 0.
    static const double kZero = 0.0;
    const Scheme& s = scheme(b);
    const std::size_t np = s.products.size();
    out.branch = b;
    out.products = static_cast<int>(np);
    out.nodes = nn;
    out.interpolated.clear();
    if (np == 0 || nn < 1) return;
    const Views v = views_of(b, sets);
    if (nn > v.max_nodes) subscript_stop("ELEMENT NODE", nn, v.max_nodes);
    if (v.ntying > v.max_tying) subscript_stop("TYING POINT", v.ntying, v.max_tying);
    if (np > out.source.size()) subscript_stop("PRODUCT", static_cast<int>(np), static_cast<int>(out.source.size()));
    bool interpolated = false;
    for (std::size_t k = 0; k < np; ++k) {
        const Product& pr = s.products[k];
        if (pr.cg != 0 || pr.rg != 0) {
            interpolated = true;
            continue;
        }
        const View& w = (pr.reduced ? v.NR : v.N)[pr.cl][pr.rl];
        if (w.p == nullptr) out.source[k] = {&kZero, 0, 0, 0};
        else out.source[k] = {w.p, 0, w.tr ? 1 : w.ld, w.tr ? w.ld : 1};
    }
    if (!interpolated) return;
    const auto unn = static_cast<std::size_t>(nn);
    out.interpolated.assign(unn * unn * np, 0.0);
    for (int I = 1; I <= nn; ++I)
        for (int J = 1; J <= nn; ++J)
            for (std::size_t k = 0; k < np; ++k) {
                const Product& pr = s.products[k];
                if (pr.cg == 0 && pr.rg == 0) continue;
                out.interpolated[(static_cast<std::size_t>(I - 1) * unn + static_cast<std::size_t>(J - 1)) * np + k] =
                    element_factor(v, pr, I, J);
            }
    for (std::size_t k = 0; k < np; ++k) {
        const Product& pr = s.products[k];
        if (pr.cg == 0 && pr.rg == 0) continue;
        out.source[k] = {nullptr, static_cast<std::ptrdiff_t>(k), static_cast<std::ptrdiff_t>(unn * np),
                         static_cast<std::ptrdiff_t>(np)};
    }
}

void node_nuclei(const ElementSources& src, int32_t I, const double (&c)[6][6], Mat3* G) {
    const Scheme& s = scheme(src.branch);
    const int slots = expansion_slots(src.branch);
    const int nn = src.nodes;
    if (src.products == 0 || nn < 1) return;
    if (nn > 27) subscript_stop("ELEMENT NODE", nn, 27);
    const double* cv = &c[0][0];
    double sum[27];
    // Each entry of every pair from 0, its products added in their order (the
    // pairs of node I side by side).
    for (int f = 0; f < slots; ++f)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                const int e = 9 * f + 3 * a + b;
                for (int j = 0; j < nn; ++j) sum[j] = 0.0;
                for (int t = s.first[static_cast<std::size_t>(e)]; t < s.first[static_cast<std::size_t>(e) + 1]; ++t) {
                    const Term& term = s.terms[static_cast<std::size_t>(t)];
                    const ElementSources::Source& from = src.source[static_cast<std::size_t>(term.k)];
                    const double cc = cv[term.ci];
                    const double* row =
                        (from.p != nullptr ? from.p : src.interpolated.data()) + from.at + (I - 1) * from.si;
                    if (from.sj == 1) {
                        for (int j = 0; j < nn; ++j) sum[j] += cc * row[j];
                    } else {
                        for (int j = 0; j < nn; ++j) sum[j] += cc * row[j * from.sj];
                    }
                }
                for (int j = 0; j < nn; ++j) G[j * slots + f].a[a][b] = sum[j];
            }
}

void pair_nucleus(Branch b, const double* ef, const double (&c)[6][6], const Mat3& R, PairNucleus& out) {
    const Scheme& s = scheme(b);
    out.branch = b;
    out.slots = expansion_slots(b);
    const double* cv = &c[0][0];
    const Term* terms = s.terms.data();
    // Each entry from 0, its products added in their order.
    for (int f = 0; f < out.slots; ++f)
        for (int a = 0; a < 3; ++a)
            for (int bb = 0; bb < 3; ++bb) {
                const int e = 9 * f + 3 * a + bb;
                double sum = 0.0;
                for (int t = s.first[static_cast<std::size_t>(e)]; t < s.first[static_cast<std::size_t>(e) + 1]; ++t)
                    sum += cv[terms[t].ci] * ef[terms[t].k];
                out.G[f].a[a][bb] = sum;
            }
    for (int f = 0; f < out.slots; ++f) out.GR[f] = MOD_MATH::NUC_ROT(out.G[f], R);
}

void expansion_values(Branch b, const builder::Integrals& sets, int32_t TAU, int32_t S, double (&f)[9]) {
    switch (b) {
    case Branch::BEAM_PLAIN:
    case Branch::BEAM_MITC: {
        if (TAU < 1 || TAU > 231) subscript_stop("EXPANSION TERM TAU =", TAU, 231);
        if (S < 1 || S > 231) subscript_stop("EXPANSION TERM S =", S, 231);
        const MOD_ORV_INTEGRALS::SECTION_SET& x = *sets.section;
        const int at = (TAU - 1) * 231 + (S - 1);
        f[0] = x.F00.data()[at];
        f[1] = x.F0X.data()[at];
        f[2] = x.F0Z.data()[at];
        f[3] = x.FX0.data()[at];
        f[4] = x.FXX.data()[at];
        f[5] = x.FXZ.data()[at];
        f[6] = x.FZ0.data()[at];
        f[7] = x.FZX.data()[at];
        f[8] = x.FZZ.data()[at];
        break;
    }
    case Branch::PLATE_PLAIN:
    case Branch::PLATE_MITC4:
    case Branch::PLATE_MITC9: {
        if (TAU < 1 || TAU > 20) subscript_stop("EXPANSION TERM TAU =", TAU, 20);
        if (S < 1 || S > 20) subscript_stop("EXPANSION TERM S =", S, 20);
        const MOD_ORV_INTEGRALS::THICKNESS_SET& x = *sets.thickness;
        const int at = (TAU - 1) * 20 + (S - 1);
        f[0] = x.F00.data()[at];
        f[1] = x.F0Z.data()[at];
        f[2] = x.FZ0.data()[at];
        f[3] = x.FZZ.data()[at];
        break;
    }
    case Branch::SOLID_PLAIN:
    case Branch::SOLID_MITC: f[0] = 1.0; break;
    case Branch::ZERO: break;
    }
}

} // namespace zuno::stiffness

namespace zuno {

void K_NUC_U(const builder::Visit& v) {
    using stiffness::Branch;
    MOD_MATH::Mat3& K = MOD_DATA::K_UU;
    K = MOD_MATH::Mat3{};
    const Branch b = stiffness::branch_of(v.type);
    if (b != Branch::ZERO) {
        std::vector<double> ef;
        stiffness::pair_element_factors(b, v.sets, v.I, v.J, ef);
        double c[6][6];
        const Array2<double>& C = *v.C_SEL;
        for (int p = 1; p <= 6; ++p)
            for (int q = 1; q <= 6; ++q) c[p - 1][q - 1] = C(p, q);
        stiffness::PairNucleus pn;
        stiffness::pair_nucleus(b, ef.data(), c, MOD_MATH::Mat3::identity(), pn);
        double f[9] = {};
        stiffness::expansion_values(b, v.sets, v.TAU, v.S, f);
        for (int s = 0; s < pn.slots; ++s)
            for (int a = 0; a < 3; ++a)
                for (int bb = 0; bb < 3; ++bb) K.a[a][bb] += f[s] * pn.G[s].a[a][bb];
    }
    CLASSICAL_MODEL_PENALTY(v);
    K = MOD_MATH::NUC_ROT(K, v.frame());
}

} // namespace zuno
