#pragma once
// Coupled-field blocks: displacement-temperature (K_UT_MATRIX), displacement-
// moisture (K_UH_MATRIX) and displacement-potential (K_UZ_MATRIX) couplings
// with their field-field terms, for node layouts whose blocks carry the field
// (DOF code 7 temperature, 8 potential, 9 moisture) beside ux, uy, uz. Each
// builder only adds into the open row store; its caller opens, converts and
// releases it. A block whose layout lacks one of the codes stops the run.
//
// P(d, k) is the integral of the row-side function (node J, term S)
// differentiated along d times the column-side function (node I, term TAU)
// differentiated along k; Q(d) the row-side derivative along d times the
// column-side function. Directions x = 1, y = 2, z = 3.
#include <cstdint>

namespace zuno::builder {
struct Visit;
} // namespace zuno::builder

namespace zuno {

/// Adds K_UT (rows ux, uy, uz of the row block, column T of the column
/// block) and K_TT (row T, column T) of every term pair.
void K_UT_MATRIX();
/// K_UT(a) = -sum_d s(V(a,d)) Q(d) with s the thermal-stress coefficients,
/// K_TT = -sum kappa(d,k) P(d,k) with the conductivity, for one visit; K_UT
/// turned to global axes.
void K_NUC_T(const builder::Visit& v);

/// The same for the moisture field (code 9): hygral-stress coefficients and
/// the diffusion matrix.
void K_UH_MATRIX();
void K_NUC_H(const builder::Visit& v);

/// Adds K_UZ (rows ux, uy, uz, column V), K_ZU (row V, columns ux, uy, uz)
/// and K_ZZ (row V, column V) of every term pair.
void K_UZ_MATRIX();
/// K_UZ(a) = sum e(k, V(a,d)) P(d,k), K_ZU(a) = sum e(k, V(a,d)) P(k,d),
/// K_ZZ = -sum eps(d,k) P(d,k), for one visit; K_UZ and K_ZU turned to
/// global axes.
void K_NUC_Z(const builder::Visit& v);

namespace coupled {

/// The nine products P(d,k) (P[d-1][k-1]) and the three Q(d) of one visit
/// from the plain integral sets of the element's family; all zero for a type
/// of no family.
void field_products(const builder::Visit& v, double (&P)[3][3], double (&Q)[3]);

/// Voigt index of the strain that component a differentiated along d feeds.
int voigt(int a, int d);

} // namespace coupled

} // namespace zuno
