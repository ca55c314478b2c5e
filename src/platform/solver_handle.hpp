#pragma once
// The 64-entry handle of the solver's calling sequence (sparse_calling_sequence.hpp): entry 0
// holds the address of the state this layer keeps for the matrix, entry 1 a
// mark that tells a handle of this layer from any other; the handle comes as
// 64 addresses or as 64 integers of 64 bits. The state holds the three
// factorisations of the layer, of which the matrix type and the placement
// choose one.
#include <cstdint>
#include <type_traits>

#include "platform/factor_placement.hpp"
#include "platform/out_of_core_cholesky.hpp"
#include "platform/sparse_cholesky.hpp"
#include "platform/sparse_lu.hpp"

namespace zuno::platform {

/// Marks a handle whose first entry points to a state of this layer.
inline constexpr std::uintptr_t kHandleCookie = 0x5A554E4F5350524CULL;

/// What a handle holds for its matrix.
struct SolverState {
    int mtype = 0;
    bool keep_pivots = false;
    SparseLU lu;
    SparseCholesky chol;
    OutOfCoreCholesky ooc;
    bool out_of_core = false; ///< type 2 factorised by ooc instead of chol
    Multipliers multipliers;  ///< type 2: the multipliers that tie the matrix's stiffness (none held: none)
    FactorPath path;          ///< where the last type-2 analysis put the factorisation

    /// f of the factorisation that holds a matrix of type 2 (spd: the
    /// out-of-core or the in-core Cholesky) or of another type (the LU).
    template <class F>
    decltype(auto) on_face(bool spd, F&& f) const {
        if (spd && out_of_core) return f(ooc);
        if (spd) return f(chol);
        return f(lu);
    }
};

/// Access to entries 0 and 1 of the handle, whatever its element type.
template <class T>
struct HandleSlots {
    T* pt;
    std::uintptr_t state_bits() const { return to_bits(pt[0]); }
    std::uintptr_t cookie() const { return to_bits(pt[1]); }
    void store(SolverState* s) {
        pt[0] = from_bits(reinterpret_cast<std::uintptr_t>(s));
        pt[1] = from_bits(s != nullptr ? kHandleCookie : 0);
    }
    static std::uintptr_t to_bits(void* p) { return reinterpret_cast<std::uintptr_t>(p); }
    static std::uintptr_t to_bits(std::int64_t v) { return static_cast<std::uintptr_t>(v); }
    static T from_bits(std::uintptr_t v) {
        if constexpr (std::is_pointer_v<T>) return reinterpret_cast<T>(v);
        else return static_cast<T>(v);
    }
};

/// The state of a handle of this layer; null for a null handle, one that
/// holds none, or one of another layer.
template <class T>
const SolverState* held_state(const T* pt) {
    if (pt == nullptr) return nullptr;
    const HandleSlots<T> handle{const_cast<T*>(pt)};
    if (handle.state_bits() == 0 || handle.cookie() != kHandleCookie) return nullptr;
    return reinterpret_cast<const SolverState*>(handle.state_bits());
}

} // namespace zuno::platform
