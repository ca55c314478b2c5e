#pragma once
// What one row of an element's assembly table (ELEM_INFO%ASSEMBLY_INFO)
// says: an assembly node, one Taylor term of a Taylor node or one section
// node of a Lagrange node, with its point, its class and term, its unknowns
// and, for the linear terms of a Taylor beam node, whether the node is
// classical. Every reader and writer of the table names its columns here.
#include <cstdint>

#include "mod/mod_math.hpp"
#include "support/array.hpp"

namespace zuno {

/// True for the kinematics codes of a Taylor node (TE: 1, and 11 with six unknowns).
constexpr bool taylor_kind(int32_t kind) { return kind == 1 || kind == 11; }
/// True for the kinematics codes of a Lagrange node (LE: 2, and 12 with six unknowns).
constexpr bool lagrange_kind(int32_t kind) { return kind == 2 || kind == 12; }

namespace assembly_column {
inline constexpr int kRow = 1;          ///< the row's own number
inline constexpr int kElementNode = 2;  ///< the element node of the assembly node
inline constexpr int kTerm = 3;         ///< its term: a Taylor term, or a section node of a Lagrange node
inline constexpr int kX = 4;            ///< its point, global x (y and z follow)
inline constexpr int kClass = 7;        ///< 1 Taylor, 2 Lagrange
inline constexpr int kTaylorTerm = 8;   ///< the Taylor term again, 0 on Lagrange rows
inline constexpr int kUnknowns = 9;     ///< unknowns of its block
inline constexpr int kDofSet = 10;      ///< DOF-set code of its block
inline constexpr int kZero = 11;        ///< always 0; the coincidence test compares it
inline constexpr int kBeamLinear = 12;  ///< the linear terms of a Taylor beam node: BeamLinear
} // namespace assembly_column

/// Column kBeamLinear: the linear terms (2 and 3) of a Taylor beam node are
/// marked by the node's model, every other row holds 0.
enum class BeamLinear : int8_t {
    NONE = 0,      ///< not a linear term of a Taylor beam node
    CLASSICAL = 1, ///< of a classical node (orders -1 and 0, whose section does not twist)
    REFINED = 2    ///< of a refined node (order 1 and up)
};

/// Row k of an assembly table read by the meaning of its columns. The
/// values come as the table holds them (reals) where a test compares them
/// bit for bit; the whole numbers truncated toward zero.
class AssemblyRow {
public:
    AssemblyRow(const Array2<double>& table, int32_t k) : a_(table), k_(k) {}

    /// The element node of the assembly node.
    int32_t element_node() const { return static_cast<int32_t>(a_(k_, assembly_column::kElementNode)); }
    /// Its term: the Taylor term, or the section node of a Lagrange node.
    int32_t term() const { return static_cast<int32_t>(a_(k_, assembly_column::kTerm)); }
    /// Global coordinate c (1 x, 2 y, 3 z) of its point.
    double coordinate(int c) const { return a_(k_, assembly_column::kX + c - 1); }
    /// Its point, global axes.
    MOD_MATH::Vec3 point() const { return MOD_MATH::Vec3{{coordinate(1), coordinate(2), coordinate(3)}}; }
    /// Its class as held: 1 Taylor, 2 Lagrange.
    double class_code() const { return a_(k_, assembly_column::kClass); }
    /// True for a Taylor term.
    bool taylor() const { return class_code() == 1.0; }
    /// True for a section node of a Lagrange node.
    bool lagrange() const { return class_code() == 2.0; }
    /// Its Taylor term as held (0 on a Lagrange row).
    double taylor_term() const { return a_(k_, assembly_column::kTaylorTerm); }
    /// The unknowns of its block, as held.
    double unknowns() const { return a_(k_, assembly_column::kUnknowns); }
    /// The DOF-set code of its block, as held.
    double dof_set() const { return a_(k_, assembly_column::kDofSet); }
    /// The column the table keeps at 0, as held.
    double zero_column() const { return a_(k_, assembly_column::kZero); }
    /// The mark of a linear term of a Taylor beam node.
    BeamLinear beam_linear() const {
        const double m = a_(k_, assembly_column::kBeamLinear);
        return m == 1.0 ? BeamLinear::CLASSICAL : m == 2.0 ? BeamLinear::REFINED : BeamLinear::NONE;
    }

private:
    const Array2<double>& a_; // Not owned
    int32_t k_;
};

} // namespace zuno
