// Storage of the expansion integral sets (about 3.8 MB for the section set).
#include "mod/mod_orv_integrals.hpp"

#include <memory>

namespace MOD_ORV_INTEGRALS {

namespace {

/// A set made on its first use by the thread (zero, as reset leaves it):
/// a run that never integrates over sections never holds one.
template <class T>
struct ThreadSet {
    std::unique_ptr<T> p;
    T& get() {
        if (!p) p = std::make_unique<T>();
        return *p;
    }
};

thread_local ThreadSet<SECTION_SET> g_section;
thread_local ThreadSet<WEIGHTED_SET> g_weighted;
thread_local ThreadSet<AERO_SET> g_aero;
thread_local ThreadSet<THICKNESS_SET> g_thickness;

} // namespace

SECTION_SET& SECTION() { return g_section.get(); }
WEIGHTED_SET& WEIGHTED() { return g_weighted.get(); }
AERO_SET& AERO() { return g_aero.get(); }
THICKNESS_SET& THICKNESS() { return g_thickness.get(); }

void reset() {
    // A set the thread has not made yet is zero already.
    if (g_section.p) {
        auto& s = *g_section.p;
        for (auto* a : {&s.F00, &s.F0X, &s.F0Z, &s.FX0, &s.FZ0, &s.FXZ, &s.FZX, &s.FZZ, &s.FXX}) a->fill(0.0);
        s.used_rows = s.used_cols = 0;
    }
    if (g_weighted.p) {
        auto& w = *g_weighted.p;
        for (auto* a :
             {&w.FX0_Z, &w.F0X_Z, &w.FZ0_X, &w.F0Z_X, &w.FXZ_XZ, &w.FZX_XZ, &w.FXX_Z2, &w.F00_Z, &w.FZZ_X2, &w.F00_X})
            a->fill(0.0);
        w.used_rows = w.used_cols = 0;
    }
    if (g_thickness.p) *g_thickness.p = THICKNESS_SET{};
    if (g_aero.p) {
        auto& a = *g_aero.p;
        a.F00.fill(0.0);
        a.FX0.fill(0.0);
        a.used_rows = a.used_cols = 0;
    }
}

} // namespace MOD_ORV_INTEGRALS
