// Cross-section Taylor terms.
#include "mod/mod_2d_te.hpp"

#include <algorithm>

#include "mod/mod_2d_le.hpp"
#include "mod/mod_data.hpp"

namespace MOD_2D_TE {

// Evaluates the terms x^a z^b of a beam cross-section and their x and z derivatives, with the
// exponents read from this table. Rows run by total degree, the power of x falling within each
// degree, so degree d starts at index d(d+1)/2: degree 2 starts at index 3 with {2, 0}. Term
// numbers used elsewhere depend on this order. The TWO_TE functions map the natural point to (x,
// z) by section_point, then evaluate the terms for the current element in MOD_DATA.
const int32_t EXPONENTS[MAX_TERMS][2] = {
    {0, 0},  {1, 0},  {0, 1},  {2, 0},  {1, 1},   {0, 2},  {3, 0},  {2, 1},  {1, 2},  {0, 3},  {4, 0},  {3, 1},
    {2, 2},  {1, 3},  {0, 4},  {5, 0},  {4, 1},   {3, 2},  {2, 3},  {1, 4},  {0, 5},  {6, 0},  {5, 1},  {4, 2},
    {3, 3},  {2, 4},  {1, 5},  {0, 6},  {7, 0},   {6, 1},  {5, 2},  {4, 3},  {3, 4},  {2, 5},  {1, 6},  {0, 7},
    {8, 0},  {7, 1},  {6, 2},  {5, 3},  {4, 4},   {3, 5},  {2, 6},  {1, 7},  {0, 8},  {9, 0},  {8, 1},  {7, 2},
    {6, 3},  {5, 4},  {4, 5},  {3, 6},  {2, 7},   {1, 8},  {0, 9},  {10, 0}, {9, 1},  {8, 2},  {7, 3},  {6, 4},
    {5, 5},  {4, 6},  {3, 7},  {2, 8},  {1, 9},   {0, 10}, {11, 0}, {10, 1}, {9, 2},  {8, 3},  {7, 4},  {6, 5},
    {5, 6},  {4, 7},  {3, 8},  {2, 9},  {1, 10},  {0, 11}, {12, 0}, {11, 1}, {10, 2}, {9, 3},  {8, 4},  {7, 5},
    {6, 6},  {5, 7},  {4, 8},  {3, 9},  {2, 10},  {1, 11}, {0, 12}, {13, 0}, {12, 1}, {11, 2}, {10, 3}, {9, 4},
    {8, 5},  {7, 6},  {6, 7},  {5, 8},  {4, 9},   {3, 10}, {2, 11}, {1, 12}, {0, 13}, {14, 0}, {13, 1}, {12, 2},
    {11, 3}, {10, 4}, {9, 5},  {8, 6},  {7, 7},   {6, 8},  {5, 9},  {4, 10}, {3, 11}, {2, 12}, {1, 13}, {0, 14},
    {15, 0}, {14, 1}, {13, 2}, {12, 3}, {11, 4},  {10, 5}, {9, 6},  {8, 7},  {7, 8},  {6, 9},  {5, 10}, {4, 11},
    {3, 12}, {2, 13}, {1, 14}, {0, 15}, {16, 0},  {15, 1}, {14, 2}, {13, 3}, {12, 4}, {11, 5}, {10, 6}, {9, 7},
    {8, 8},  {7, 9},  {6, 10}, {5, 11}, {4, 12},  {3, 13}, {2, 14}, {1, 15}, {0, 16}, {17, 0}, {16, 1}, {15, 2},
    {14, 3}, {13, 4}, {12, 5}, {11, 6}, {10, 7},  {9, 8},  {8, 9},  {7, 10}, {6, 11}, {5, 12}, {4, 13}, {3, 14},
    {2, 15}, {1, 16}, {0, 17}, {18, 0}, {17, 1},  {16, 2}, {15, 3}, {14, 4}, {13, 5}, {12, 6}, {11, 7}, {10, 8},
    {9, 9},  {8, 10}, {7, 11}, {6, 12}, {5, 13},  {4, 14}, {3, 15}, {2, 16}, {1, 17}, {0, 18}, {19, 0}, {18, 1},
    {17, 2}, {16, 3}, {15, 4}, {14, 5}, {13, 6},  {12, 7}, {11, 8}, {10, 9}, {9, 10}, {8, 11}, {7, 12}, {6, 13},
    {5, 14}, {4, 15}, {3, 16}, {2, 17}, {1, 18},  {0, 19}, {20, 0}, {19, 1}, {18, 2}, {17, 3}, {16, 4}, {15, 5},
    {14, 6}, {13, 7}, {12, 8}, {11, 9}, {10, 10}, {9, 11}, {8, 12}, {7, 13}, {6, 14}, {5, 15}, {4, 16}, {3, 17},
    {2, 18}, {1, 19}, {0, 20},
};

int32_t TE_EXP(int32_t K, int32_t D) {
    // K is checked before D, so when both are out of range the message reports K. A valid call
    // such as TE_EXP(5, 2) reads row {1, 1} and gives 1.
    if (K < 1 || K > MAX_TERMS || D < 1 || D > 2) [[unlikely]]
        zuno::detail::fixed_bounds_fail("Taylor term or direction", K < 1 || K > MAX_TERMS ? K : D, 1,
                                        K < 1 || K > MAX_TERMS ? MAX_TERMS : 2);
    return EXPONENTS[K - 1][D - 1];
}

void section_point(int32_t type, const zuno::FixedMat<27, 3>& xyz, double XI, double ETA, double& x, double& z) {
    MOD_2D_LE::V16 n;
    MOD_2D_LE::two_lag_values(type, XI, ETA, n);
    x = 0.0;
    z = 0.0;
    // Types with fewer than 16 nodes have zero weights in the remaining entries, so the fixed
    // bound suits them all. An unsupported type gives the point (0, 0).
    for (int m = 1; m <= 16; ++m) {
        x += n.v[m - 1] * xyz.row(m)[0];
        z += n.v[m - 1] * xyz.row(m)[2];
    }
}

// M must not exceed MAX_TERMS, since it is not clipped here, and the three arrays need room for M
// entries. Entries from M on are left untouched, and with M zero or negative nothing is written.
void two_te_terms_raw(int M, double x, double z, double* F, double* FX, double* FZ) {
    if (M <= 0) return;
    // Exponents reach 20, so each power table needs 21 entries, counting exponent 0.
    double xp[21], zp[21];
    xp[0] = 1.0;
    zp[0] = 1.0;
    for (int p = 1; p <= 20; ++p) {
        xp[p] = xp[p - 1] * x;
        zp[p] = zp[p - 1] * z;
    }
    for (int k = 0; k < M; ++k) {
        const int a = EXPONENTS[k][0];
        const int b = EXPONENTS[k][1];
        F[k] = xp[a] * zp[b];
        // The index guard avoids reading xp[-1] when a is 0; the factor a then makes the product
        // zero. For the row {2, 1} at x = 2, z = 3: F = 4 * 3 = 12, FX = 2 * 2 * 3 = 12 and FZ = 1
        // * 4 * 1 = 4.
        FX[k] = a * xp[a > 0 ? a - 1 : 0] * zp[b];
        FZ[k] = b * xp[a] * zp[b > 0 ? b - 1 : 0];
    }
}

void two_te_terms(int M, double x, double z, V231& F, V231& FX, V231& FZ) {
    F = V231{};
    FX = V231{};
    FZ = V231{};
    // The clamp supplies the bound on M that the raw routine needs, and the clearing above gives
    // zeros beyond M.
    two_te_terms_raw(std::clamp(M, 0, MAX_TERMS), x, z, F.v, FX.v, FZ.v);
}

namespace {
void current_terms(int32_t type, int32_t node, double XI, double ETA, V231& F, V231& FX, V231& FZ) {
    double x, z;
    section_point(type, MOD_DATA::XYZ_ELE_S, XI, ETA, x, z);
    // The term count belongs to the element node, while the geometry comes from the section
    // sub-element; IE and XYZ_ELE_S must both be set beforehand.
    two_te_terms(MOD_DATA::ELEM_INFO(MOD_DATA::IE).NODE(node).N_TERMS, x, z, F, FX, FZ);
}
} // namespace

V231 TWO_TE_0(int32_t type, int32_t node, double XI, double ETA) {
    V231 f, fx, fz;
    current_terms(type, node, XI, ETA, f, fx, fz);
    return f;
}
// Despite the name, the derivative is with respect to the section coordinate x, not the natural
// coordinate XI, so no Jacobian is to be applied to it.
V231 TWO_TE_XI(int32_t type, int32_t node, double XI, double ETA) {
    V231 f, fx, fz;
    current_terms(type, node, XI, ETA, f, fx, fz);
    return fx;
}
// Likewise the derivative with respect to z, not ETA.
V231 TWO_TE_ETA(int32_t type, int32_t node, double XI, double ETA) {
    V231 f, fx, fz;
    current_terms(type, node, XI, ETA, f, fx, fz);
    return fz;
}

} // namespace MOD_2D_TE
