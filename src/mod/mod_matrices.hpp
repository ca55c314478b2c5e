#pragma once
// Program-wide sparse matrices: the row store in which a matrix is assembled,
// the named compressed-row matrices of the run and the numbered work slots in
// which they are copied, added and multiplied.
#include <cstdint>
#include <string>
#include <vector>

#include "support/array.hpp"

namespace MOD_MATRICES {

using zuno::Array1;

// ---------------------------------------------------------------------------
// Row store
// ---------------------------------------------------------------------------

/// One row of the row store. Entries live in slots 0..NZ_ROW-1 of VAL and COL
/// with strictly ascending columns; the slots above NZ_ROW hold 0. The
/// capacity is the common length of VAL and COL, and a row is never left full
/// (NZ_ROW < capacity between two insertions): it doubles in the call that
/// fills it.
struct ROW_LIST {
    std::vector<double> VAL;
    std::vector<int32_t> COL;
    int32_t NZ_ROW = 0;

    int32_t capacity() const { return static_cast<int32_t>(COL.size()); }
    /// Column of entry k (1-based, 1..NZ_ROW), checked.
    int32_t col(int32_t k) const;
    /// Value of entry k (1-based, 1..NZ_ROW), checked.
    double val(int32_t k) const;
};

/// The row store: row i of the matrix being assembled is MTR_R[i-1]. Empty
/// while the store is closed.
inline std::vector<ROW_LIST> MTR_R;
/// True between the opening and the release of the store.
inline bool MTR_R_OPEN = false;
/// Column count the store was opened with (the bound of every column added).
inline int32_t MTR_R_NC = 0;
/// Name of the matrix being assembled, used in the store's failure messages
/// (a builder may set it after the opening; the release clears it).
inline std::string MTR_R_NAME;
/// Upper limit of the capacity a row gets from the ratio at its opening, so
/// that the store's size grows with the entries actually stored, never with
/// N_DOF squared. A store of the model's order opened on a preprocessed model
/// gives each row instead the number of columns the element couplings can
/// reach in it, plus one: such a row never has to grow.
inline constexpr int32_t ROW_CAPACITY_LIMIT = 32;

/// Row i (1-based) of the open store; the row number is checked.
ROW_LIST& store_row(int32_t i);

// ---------------------------------------------------------------------------
// Named compressed-row matrices
// ---------------------------------------------------------------------------

/// The ties of the beam joints of Lagrange-section members that a stiffness
/// holds apart from its entries: the matrix then stands for A + C' W C,
/// A its entries, C the ties' rows over the N_DOF unknowns, W their
/// weights (each tie's stiffness against the motion its row measures).
/// Row r holds the unknowns COL[START[r]] .. COL[START[r+1]-1] (1-based,
/// ascending) with the coefficients VAL there, W[r] its weight. A tie of
/// sections whose every unknown it holds would make C' W C a dense block of
/// all of them; apart, it holds each of them once per row. The rows come in
/// groups, one per joint: group g holds rows GROUP[g] .. GROUP[g+1]-1 and
/// the unknowns that fix the rigid motion of every side of the joint,
/// FIXING[FIXING_START[g]] .. FIXING[FIXING_START[g+1]-1], which every row
/// of the group holds (with the coefficient 0 where they are not its own).
struct TIE_PART {
    std::vector<int32_t> START{0}, COL;
    std::vector<double> VAL, W;
    std::vector<int32_t> GROUP{0}, FIXING_START{0}, FIXING;

    /// Rows of C.
    int32_t rows() const { return static_cast<int32_t>(W.size()); }
    /// Groups (joints).
    int32_t groups() const { return static_cast<int32_t>(GROUP.size()) - 1; }
    bool empty() const { return W.empty(); }
    void clear() { *this = TIE_PART(); }
};

/// A named global sparse matrix of order N_DOF in 1-based compressed rows:
/// row i holds positions ROW_P(i)..ROW_P(i+1)-1 of VAL and COL, columns
/// strictly ascending, the diagonal always present (possibly 0), both
/// triangles stored. Where TIES holds rows, the matrix is the stored one
/// plus the ties' part (a stiffness built for the analyses that take it so).
struct CRS_MATRIX {
    explicit CRS_MATRIX(const std::string& name = "?")
        : NAME(name), VAL(name + "%VAL"), COL(name + "%COL"), ROW_P(name + "%ROW_P") {}
    std::string NAME;
    Array1<double> VAL;
    Array1<int32_t> COL;
    Array1<int32_t> ROW_P;
    int32_t NZ = 0;
    int32_t NC = 0;
    int32_t NR = 0;
    TIE_PART TIES;

    /// True once built (its row starts exist).
    bool built() const { return ROW_P.allocated(); }
    /// True while any of the three arrays exists.
    bool holds_arrays() const { return VAL.allocated() || COL.allocated() || ROW_P.allocated(); }
    /// Releases every array that exists, the ties' part, and zeroes the counts.
    void release();
};

inline CRS_MATRIX K_MAT{"K_MAT"}; ///< elastic stiffness
inline CRS_MATRIX M_MAT{"M_MAT"}; ///< mass
inline CRS_MATRIX K_AST{"K_AST"}; ///< aerodynamic stiffness
inline CRS_MATRIX D_AST{"D_AST"}; ///< aerodynamic damping
inline CRS_MATRIX K_SOF{"K_SOF"}; ///< spin-softening stiffness
inline CRS_MATRIX G_COR{"G_COR"}; ///< Coriolis (gyroscopic) matrix
inline CRS_MATRIX K_STI{"K_STI"}; ///< geometric (prestress) stiffness
inline CRS_MATRIX K_ST2{"K_ST2"}; ///< second geometric stiffness
inline CRS_MATRIX K_BEA{"K_BEA"}; ///< bearing stiffness
inline CRS_MATRIX K_BE2{"K_BE2"}; ///< frequency-dependent bearing stiffness
inline CRS_MATRIX D_BEA{"D_BEA"}; ///< bearing damping
inline CRS_MATRIX D_BE2{"D_BE2"}; ///< frequency-dependent bearing damping
inline CRS_MATRIX D_ROT{"D_ROT"}; ///< rotating damping operator
inline CRS_MATRIX C_ROT{"C_ROT"}; ///< second rotating operator
inline CRS_MATRIX K_SEC{"K_SEC"}; ///< secant stiffness
inline CRS_MATRIX K_TAN{"K_TAN"}; ///< tangent stiffness
inline CRS_MATRIX K_TOT{"K_TOT"}; ///< total stiffness (written back from a work slot)
inline CRS_MATRIX M_TOT{"M_TOT"}; ///< total mass
inline CRS_MATRIX D_TOT{"D_TOT"}; ///< total damping

// ---------------------------------------------------------------------------
// Value images of the totals
// ---------------------------------------------------------------------------
//
// An image holds one contributing matrix's values placed on a total's
// pattern (same length and entry order as the total's VAL, zero where the
// contributor has no entry), so that a procedure can rebuild the total's
// values as a combination of its images without a new matrix sum.

inline Array1<double> K_U{"K_TOT%K_U"}; ///< elastic stiffness on the pattern of K_TOT
inline Array1<double> K_A{"K_TOT%K_A"}; ///< aerodynamic stiffness on the pattern of K_TOT
inline Array1<double> D_A{"D_TOT%D_A"}; ///< aerodynamic damping on the pattern of D_TOT
inline Array1<double> K_O{"K_TOT%K_O"}; ///< spin softening on the pattern of K_TOT
inline Array1<double> K_S{"K_TOT%K_S"}; ///< geometric stiffness on the pattern of K_TOT
inline Array1<double> K_B{"K_TOT%K_B"}; ///< bearing stiffness on the pattern of K_TOT
inline Array1<double> D_S{"D_TOT%D_S"}; ///< Coriolis matrix on the pattern of D_TOT
inline Array1<double> D_B{"D_TOT%D_B"}; ///< bearing damping on the pattern of D_TOT

// ---------------------------------------------------------------------------
// Work slots
// ---------------------------------------------------------------------------

/// One work slot: NR rows and NC columns in 1-based compressed rows (RO of
/// NR+1 entries, RO(1) = 1, RO(NR+1) = NZ+1). A new slot has no arrays and
/// zero counts.
struct WORK_MATRIX {
    Array1<double> VO{"VO"};
    Array1<int32_t> CO{"CO"};
    Array1<int32_t> RO{"RO"};
    int32_t NZ = 0;
    int32_t NC = 0;
    int32_t NR = 0;

    /// True while any of the three arrays exists.
    bool holds_arrays() const { return VO.allocated() || CO.allocated() || RO.allocated(); }
};

/// The work slots of the current chain of copies, sums and products, 1..n;
/// unallocated between chains (ALLOCATE_O_MTR / DEALLOCATE_O_MTR).
inline Array1<WORK_MATRIX> O_MTR{"O_MTR"};

/// Closes the row store, releases every named matrix and the work slots (tests).
void reset();

} // namespace MOD_MATRICES
