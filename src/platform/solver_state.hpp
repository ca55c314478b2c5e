#pragma once
// The parts of a sparse factorisation's state: an object of a library, freed
// by the library's own routine, and the state that a move takes whole.
#include <memory>

namespace zuno::platform {

/// The routine of a library that frees one of its objects.
struct LibraryFree {
    void (*free)(void*) = nullptr;
    void operator()(void* p) const noexcept {
        if (free != nullptr) free(p);
    }
};
/// An object a library made (its own handle), owned: freed by the routine
/// given with it.
using LibraryObject = std::unique_ptr<void, LibraryFree>;

/// A factorisation's state, every part of which owns what it holds: a move
/// takes it whole and leaves its source as new, so that the factorisation's
/// own moves are its members' moves.
template <class T>
struct MovedWhole : T {
    MovedWhole() = default;
    MovedWhole(MovedWhole&& other) noexcept : T(static_cast<T&&>(other)) { other.reset(); }
    MovedWhole& operator=(MovedWhole&& other) noexcept {
        if (this != &other) {
            T::operator=(static_cast<T&&>(other));
            other.reset();
        }
        return *this;
    }
    /// Frees everything it holds: the state is as new.
    void reset() noexcept { static_cast<T&>(*this) = T(); }
};

} // namespace zuno::platform
