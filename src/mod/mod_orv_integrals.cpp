// Storage of the expansion integral sets (about 3.8 MB for the section set).
#include "mod/mod_orv_integrals.hpp"

#include <memory>

namespace MOD_ORV_INTEGRALS {

SECTION_SET& SECTION() {
    static thread_local const std::unique_ptr<SECTION_SET> p = std::make_unique<SECTION_SET>();
    return *p;
}

WEIGHTED_SET& WEIGHTED() {
    static thread_local const std::unique_ptr<WEIGHTED_SET> p = std::make_unique<WEIGHTED_SET>();
    return *p;
}

AERO_SET& AERO() {
    static thread_local const std::unique_ptr<AERO_SET> p = std::make_unique<AERO_SET>();
    return *p;
}

THICKNESS_SET& THICKNESS() {
    static thread_local const std::unique_ptr<THICKNESS_SET> p = std::make_unique<THICKNESS_SET>();
    return *p;
}

void reset() {
    auto& s = SECTION();
    for (auto* a : {&s.F00, &s.F0X, &s.F0Z, &s.FX0, &s.FZ0, &s.FXZ, &s.FZX, &s.FZZ, &s.FXX}) a->fill(0.0);
    s.used_rows = s.used_cols = 0;
    auto& w = WEIGHTED();
    for (auto* a :
         {&w.FX0_Z, &w.F0X_Z, &w.FZ0_X, &w.F0Z_X, &w.FXZ_XZ, &w.FZX_XZ, &w.FXX_Z2, &w.F00_Z, &w.FZZ_X2, &w.F00_X})
        a->fill(0.0);
    w.used_rows = w.used_cols = 0;
    THICKNESS() = THICKNESS_SET{};
    auto& a = AERO();
    a.F00.fill(0.0);
    a.FX0.fill(0.0);
    a.used_rows = a.used_cols = 0;
}

} // namespace MOD_ORV_INTEGRALS
