// Storage of the element integral sets.
#include "mod/mod_fem_integrals.hpp"

#include <memory>

namespace MOD_FEM_INTEGRALS {

namespace {
template <class T>
T& heap_set() {
    // Each thread builds its own set on its first call here and destroys it when the thread ends,
    // so a returned reference must not be kept beyond that.
    static thread_local const std::unique_ptr<T> p = std::make_unique<T>();
    return *p;
}
} // namespace

SET_1D& ELEM_1D() { return heap_set<SET_1D>(); }
SET_2D& ELEM_2D() { return heap_set<SET_2D>(); }
SET_3D& ELEM_3D() { return heap_set<SET_3D>(); }
MITC_SET_1D& MITC_1D() { return heap_set<MITC_SET_1D>(); }
MITC_SET_2D& MITC_2D() { return heap_set<MITC_SET_2D>(); }
MITC_SET_3D& MITC_3D() { return heap_set<MITC_SET_3D>(); }

// Only the calling thread's sets and N_TYING are reset; other threads keep theirs.
void reset() {
    ELEM_1D() = SET_1D{};
    ELEM_2D() = SET_2D{};
    ELEM_3D() = SET_3D{};
    MITC_1D() = MITC_SET_1D{};
    MITC_2D() = MITC_SET_2D{};
    MITC_3D() = MITC_SET_3D{};
    N_TYING = 0;
}

} // namespace MOD_FEM_INTEGRALS
