#pragma once
// The element loop shared by the coupled-field builders.
#include <cstdint>

#include "matrices/builder_loop.hpp"
#include "mod/mod_math.hpp"

namespace zuno::coupled {

/// Places the values of the current term pair: `row` and `col` hold the
/// positions of the codes (1, 2, 3, field) in the row and column blocks.
using Placement = void (*)(const builder::Block& row, const builder::Block& col);

/// Runs the builder loop (elements, node pairs, section elements, term
/// pairs): trace line, console label, the integrators, SELECT_MATERIAL, the
/// nucleus and the placement of every term pair, "OK".
void run_builder(const char* routine, const char* file, const char* label, int32_t field_code,
                 void (*nucleus)(), Placement place);

/// Nucleus of a stress-coupled field (temperature, moisture) for the current
/// pass: coupling(a) = -sum_d s(V(a,d)) Q(d), turned to global axes, and
/// field = -sum k(d,c) P(d,c); s the six stress coefficients (Voigt order),
/// k the 3x3 conductivity or diffusion matrix.
void stress_field_nucleus(const double (&s)[6], const double (&k)[3][3], MOD_MATH::Vec3& coupling, double& field);

} // namespace zuno::coupled
