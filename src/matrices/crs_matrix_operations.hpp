#pragma once
// The work-slot algebra: copies between named matrices and the work slots of
// O_MTR, and the sum, product, matrix-vector product and 2x2 block matrix of
// work slots.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "mod/mod_matrices.hpp"
#include "support/array.hpp"

namespace zuno {

/// Creates O_MTR with n empty work slots; O_MTR must not exist.
void ALLOCATE_O_MTR(int32_t n);
/// Releases O_MTR with every array of every slot; O_MTR must exist.
void DEALLOCATE_O_MTR();

/// The named matrix a copy code selects (first five characters, trailing
/// blanks ignored, case kept, "K_MTR" and "M_MTR" aliases of K_MAT and M_MAT),
/// or nullptr for a code outside the table.
MOD_MATRICES::CRS_MATRIX* copy_code_matrix(std::string_view TYPE_MTR);
/// The named matrix a write-back code selects (K_TOT, M_TOT, D_TOT, K_MAT,
/// D_ROT, K_TAN, K_SEC), or nullptr.
MOD_MATRICES::CRS_MATRIX* write_back_code_matrix(std::string_view TYPE_MTR);

/// Copies the named matrix of code TYPE_MTR into the empty work slot `slot`
/// (NR = NC = N_DOF). A matrix never built gives the zero matrix of order
/// N_DOF (no entries, every row start 1). An unknown code stops the run with
/// " ERROR IN TRANSFER_MTR".
void TRANSFER_MTR(std::string_view TYPE_MTR, int32_t slot);

/// Replaces the named matrix of code TYPE_MTR by a copy of work slot `slot`
/// (NR = NC = N_DOF). An unknown code stops the run with
/// " ERROR IN TRANSFER_MTR_INV"; so does a slot that is not of order N_DOF.
void TRANSFER_MTR_INV(std::string_view TYPE_MTR, int32_t slot);

/// Slot C := slot A + slot B: the union pattern plus every diagonal entry,
/// nothing dropped (stored zeros and cancelled sums stay). C must be empty
/// and differ from A and B; A and B must have the same shape.
void SUM_MAT_CRS(int32_t A, int32_t B, int32_t C);

/// Multiplies every stored value of work slot `slot` by `factor` in place;
/// the pattern stays (a factor 0 leaves stored zeros that still widen a sum).
void SCALE_SLOT(int32_t slot, double factor);

/// RESULTANT(1..NR) := slot * VECTOR(1..n), accumulated in stored order.
/// n must equal the slot's column count.
void MATMUL_VECTOR(int32_t slot, std::span<const double> VECTOR, int32_t n, std::span<double> RESULTANT);
void MATMUL_VECTOR(int32_t slot, const Array1<double>& VECTOR, int32_t n, Array1<double>& RESULTANT);

/// Slot C := slot A * slot B, row by row: the diagonal of every row not above
/// NC(B) is stored (0.0 where the product has nothing), any other position
/// only where its sum is non-zero. Each sum adds its terms in ascending
/// order of A's columns. NC(A) must equal NR(B).
void MATMUL_CRS(int32_t A, int32_t B, int32_t C);

/// Slot 5 := the 2x2 block matrix [slot 1, slot 2; slot 3, slot 4].
void ASSEMBLY_BLOCK_MATRIX();

/// Reduces the built matrix m (both triangles) to its upper triangle: every
/// row keeps its entries from the diagonal on, in arrays of the triangle's
/// size (the lower half's memory is returned); NZ becomes the triangle's
/// count. Afterwards m no longer holds both triangles: only a caller that
/// solves with it and then releases it may do this. The rows are shared out
/// on `threads` threads (0: the run's), with the same arrays for every count.
void reduce_to_upper_triangle(MOD_MATRICES::CRS_MATRIX& m, int threads = 0);

/// y := A x for the symmetric matrix A of order n stored as its upper triangle
/// (1-based compressed rows, columns ascending within a row, as
/// reduce_to_upper_triangle leaves it). Every y(i) adds its terms in the
/// order of the full row, lower half first, from 0.0: the result is the full
/// matrix's product bit for bit.
void upper_triangle_product(int32_t n, std::span<const int32_t> ROW_P, std::span<const int32_t> COL,
                            std::span<const double> VAL, const double* x, double* y);

/// The products above on the run's threads, for a matrix multiplied many
/// times with the same values (an eigen iteration, a time integration): rows
/// in fixed pieces, every y(i) formed by one thread in the order
/// upper_triangle_product forms it, so the result is the same bits for every
/// thread count. A piece of an upper triangle takes first the entries that
/// the rows above it pass into its rows (from a list of where they start,
/// made once), then passes its own rows' entries on within the piece: no
/// copy of the matrix, and the entries that cross a piece's border are read
/// twice.
class RepeatedProduct {
public:
    RepeatedProduct() = default;
    /// A product with the matrix of order n whose 1-based compressed rows
    /// are ROW_P, COL, VAL (both triangles, or the upper triangle when
    /// `upper`). The spans must outlive the object and keep their values.
    /// `threads` 0: the run's threads.
    RepeatedProduct(int32_t n, std::span<const int32_t> ROW_P, std::span<const int32_t> COL,
                    std::span<const double> VAL, bool upper, int threads = 0);
    /// y := A x.
    void operator()(const double* x, double* y) const;
    /// The pieces of rows a product on threads is shared in (0 on one thread).
    std::size_t pieces() const { return piece_start_.empty() ? 0 : piece_start_.size() - 1; }
    /// y(i) := (A x)(i) for the rows of piece t (t < pieces()) alone, every
    /// other entry of y left as it is: what one thread of the team does,
    /// whenever the others do theirs.
    void piece(std::size_t t, const double* x, double* y) const;
    /// Products made so far in the process by all RepeatedProducts, and
    /// those of them shared among a team of threads.
    static long long products_made();
    static long long products_on_teams();

private:
    /// The same for the rows r0 <= i < r1 of a matrix of both triangles.
    void full_rows(int32_t r0, int32_t r1, const double* x, double* y) const;

    int32_t n_ = 0;
    std::span<const int32_t> row_p_, col_;
    std::span<const double> val_;
    bool upper_ = false;
    /// Piece t's rows are piece_start_[t] .. piece_start_[t + 1]; the rows
    /// above it passing entries into it are pass_row_[q] for pass_start_[t]
    /// <= q < pass_start_[t + 1], ascending, from their entry pass_at_[q]
    /// (0-based) on.
    std::vector<int64_t> pass_start_;
    std::vector<int32_t> pass_row_, pass_at_;
    std::vector<int32_t> piece_start_; ///< of about equal stored entries
    int threads_ = 1;
};

} // namespace zuno
