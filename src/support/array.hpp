#pragma once
// Checked arrays with Fortran layout: any lower bound per dimension (1 by
// default), column-major storage, and a subscript check on every access that
// stops the run naming the array and the subscript.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zuno {

namespace detail {
/// Writes the out-of-range message for array `name` and stops the run.
[[noreturn]] void array_bounds_fail(const std::string& name, int dim, long value, long lo, long hi);
/// Stops the run: array `name` used before it was allocated.
[[noreturn]] void array_unallocated_fail(const std::string& name);
/// Stops the run: array `name` of the given extents and element size does not
/// fit in the memory available (or its size overflows).
[[noreturn]] void array_allocation_fail(const std::string& name, const long* extents, int rank,
                                        std::size_t element_bytes);
/// Stops the run: the system refused the storage of array `name` though the
/// check let it through; says what it asked for and which limit refused it.
[[noreturn]] void array_refused_fail(const std::string& name, const long* extents, int rank,
                                     std::size_t element_bytes);
/// True when `count` elements of `element_bytes` each fit in the memory available.
bool array_fits(std::size_t count, std::size_t element_bytes);
/// The run's one stored copy of the array name `name`: an array carries a
/// pointer to it, so the many small arrays of the element records hold no
/// text of their own and a copied record copies no text.
const std::string* array_name(std::string_view name);
} // namespace detail

/// A dimension's bounds, lo..hi inclusive (an extent n means 1..n).
struct Bounds {
    long lo = 1;
    long hi = 0;
    Bounds(long n) : lo(1), hi(n) {} // NOLINT: an extent converts implicitly
    Bounds(long l, long h) : lo(l), hi(h) {}
    /// Number of elements in this dimension (0 when hi < lo).
    long extent() const { return hi >= lo ? hi - lo + 1 : 0; }
};

/// A rank-R array of T with checked subscripts, carrying its name.
template <class T, int R>
class Array {
    static_assert(R >= 1 && R <= 4, "ranks 1 to 4");

public:
    explicit Array(std::string_view name = "?") : name_(detail::array_name(name)) {
        lo_.fill(1);
        ext_.fill(0);
    }

    /// Allocates with the given bounds, every element value-initialised (zero).
    /// A request that does not fit in the machine's memory stops the run
    /// naming the array and the size it would need.
    template <class... B>
    void allocate(B... b) {
        static_assert(sizeof...(B) == R, "one bound per dimension");
        Bounds bs[] = {Bounds(b)...};
        long ext[R];
        std::size_t total = 1;
        bool overflow = false;
        for (int d = 0; d < R; ++d) {
            ext[d] = bs[d].extent();
            overflow = __builtin_mul_overflow(total, static_cast<std::size_t>(ext[d]), &total) || overflow;
        }
        if (overflow || !detail::array_fits(total, sizeof(T))) detail::array_allocation_fail(*name_, ext, R, sizeof(T));
        try {
            data_.assign(total, T{});
        } catch (const std::bad_alloc&) {
            detail::array_refused_fail(*name_, ext, R, sizeof(T));
        }
        for (int d = 0; d < R; ++d) {
            lo_[d] = bs[d].lo;
            ext_[d] = ext[d];
        }
        allocated_ = true;
    }
    /// Releases the storage; the array reads as unallocated afterwards.
    void deallocate() {
        std::vector<T>().swap(data_);
        ext_.fill(0);
        allocated_ = false;
    }
    /// True between allocate and deallocate.
    bool allocated() const { return allocated_; }
    /// Name used in subscript messages.
    const std::string& name() const { return *name_; }
    void set_name(std::string_view n) { name_ = detail::array_name(n); }

    /// Lower bound of dimension d (1-based dimension index).
    long lbound(int d = 1) const { return lo_[d - 1]; }
    /// Upper bound of dimension d.
    long ubound(int d = 1) const { return lo_[d - 1] + ext_[d - 1] - 1; }
    /// Extent of dimension d.
    long size(int d) const { return ext_[d - 1]; }
    /// Total number of elements.
    std::size_t size() const { return data_.size(); }

    /// Checked element access.
    template <class... I>
    T& operator()(I... idx) {
        static_assert(sizeof...(I) == R, "one subscript per dimension");
        return data_[offset(static_cast<long>(idx)...)];
    }
    template <class... I>
    const T& operator()(I... idx) const {
        static_assert(sizeof...(I) == R, "one subscript per dimension");
        return data_[offset(static_cast<long>(idx)...)];
    }

    /// Sets every element to v.
    void fill(const T& v) { std::fill(data_.begin(), data_.end(), v); }
    /// Raw column-major storage (for library calls).
    T* data() { return data_.data(); }
    const T* data() const { return data_.data(); }
    std::vector<T>& storage() { return data_; }
    const std::vector<T>& storage() const { return data_; }

private:
    template <class... I>
    std::size_t offset(I... idx) const {
        if (!allocated_) detail::array_unallocated_fail(*name_);
        const long sub[] = {idx...};
        std::size_t off = 0;
        std::size_t stride = 1;
        for (int d = 0; d < R; ++d) {
            const long k = sub[d] - lo_[d];
            if (k < 0 || k >= ext_[d]) detail::array_bounds_fail(*name_, d + 1, sub[d], lo_[d], lo_[d] + ext_[d] - 1);
            off += static_cast<std::size_t>(k) * stride;
            stride *= static_cast<std::size_t>(ext_[d]);
        }
        return off;
    }

    const std::string* name_;
    std::array<long, R> lo_{};
    std::array<long, R> ext_{};
    std::vector<T> data_;
    bool allocated_ = false;
};

template <class T>
using Array1 = Array<T, 1>;
template <class T>
using Array2 = Array<T, 2>;
template <class T>
using Array3 = Array<T, 3>;
template <class T>
using Array4 = Array<T, 4>;

} // namespace zuno
