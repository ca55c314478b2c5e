#pragma once
// The element loop of the coupled-field builders: the driver's plan with the
// field's DOF code beside ux, uy, uz, and the stress-field nucleus that the
// thermal and hygral builders share.
#include <cstdint>

#include "matrices/builder_loop.hpp"
#include "mod/mod_math.hpp"

namespace zuno::coupled {

/// Runs the element loop of a coupled-field builder (trace line, console
/// label, integrators, SELECT_MATERIAL, "OK") with the wanted codes 1, 2, 3
/// and `field_code`; `term` evaluates and places the values of every term
/// pair (Block position 3 is the field's).
template <class Term>
void run_builder(const char* routine, const char* file, const char* label, int32_t field_code, Term term) {
    builder::Plan plan(routine, label, routine, file);
    plan.codes = {1, 2, 3, field_code};
    plan.ncodes = 4;
    struct Builder {
        Term& place;
        void term(const builder::Visit& v) { place(v); }
    } b{term};
    builder::run(plan, b);
}

/// Nucleus of a stress-coupled field (temperature, moisture) for one visit:
/// coupling(a) = -sum_d s(V(a,d)) Q(d), turned to global axes, and
/// field = -sum k(d,c) P(d,c); s the six stress coefficients (Voigt order),
/// k the 3x3 conductivity or diffusion matrix.
void stress_field_nucleus(const builder::Visit& v, const double (&s)[6], const double (&k)[3][3],
                          MOD_MATH::Vec3& coupling, double& field);

} // namespace zuno::coupled
