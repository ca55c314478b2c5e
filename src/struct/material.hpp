#pragma once
// Constitutive matrices of the run: the stiffness of every material in its own
// axes, every lamina turned into global axes by its ply angles with its
// multi-field record, the condensed and shear-stiffened variants that beam and
// plate kinematics use, and the choice of the matrix at each integration point.
#include <string>

#include "mod/mod_data.hpp"
#include "mod/mod_math.hpp"

namespace zuno {

/// A 6x6 matrix in Voigt order (xx, yy, zz, xz, yz, xy) addressed from 1.
struct Mat6 {
    double a[6][6] = {};
    double& operator()(int i, int j) { return a[i - 1][j - 1]; }
    double operator()(int i, int j) const { return a[i - 1][j - 1]; }
    static Mat6 identity() {
        Mat6 m;
        for (int i = 0; i < 6; ++i) m.a[i][i] = 1.0;
        return m;
    }
    bool operator==(const Mat6&) const = default;
};

/// The materials pass: allocates and fills C_MAT, MAT_MF, C_GLB, RHO, the
/// beam and plate variants and LAM_MF; the ply angles of LAMINATIONS are
/// turned into radians. Bad material or lamina data stops the run with a
/// message naming the material or lamina.
void MATERIAL();

/// Transformation of engineering strains from global to lamina axes,
/// eps(lamina) = T_LAM * eps(global), for a turn by ANGLE_1 about y (x toward
/// z) followed by ANGLE_2 about the new third axis (x toward y). The angles
/// come in degrees and are returned in radians.
void MATERIAL_ROT(double& ANGLE_1, double& ANGLE_2, Mat6& T_LAM);

/// Lamina ILAM, constitutive matrix C_SEL and multi-field record MF_SEL of
/// element IE, node I, section element ISE: the variant of the lamina
/// stiffness that fits the element family and the kinematics of its nodes.
void SELECT_MATERIAL();

/// The stress of the prescribed temperature T at the points of element IE
/// under the law that SELECT_MATERIAL (or SELECT_MATERIAL_POST) has just
/// chosen, the part of the stress that the thermal strain carries.
struct LoadThermalStress {
    MOD_MATH::Voigt6 coefficients; ///< the thermal stress coefficients of MF_SEL
    bool section_rows = false;     ///< xx and zz are the section's own (first-order law)
    double section_xx = 0.0, section_zz = 0.0;
    /// The thermal stress at a point of temperature T: the coefficients
    /// times T, rows xx and zz the section's when section_rows.
    MOD_MATH::Voigt6 at(double T) const;
};

/// The thermal stress of the current selection. Under the first-order
/// Taylor beam law the in-plane normal strains xx and zz are one constant
/// over the section, and so is the thermal stress of those two rows: the
/// stiffness block times the stiffness-weighted mean over the section of
/// the expansions times the temperature (at the global positions of the
/// section, as the thermal load takes it), the strain that the load gives
/// those rows, so that a freely expanding body carries no stress whatever
/// the temperature's variation over the section.
LoadThermalStress load_thermal_stress();

/// The beam and plate elements that take the classical law of Taylor order
/// -1, their transverse shear stiffness multiplied by SHEAR_STIFFENING,
/// counted per type as the input names them ("10 B4"); empty for none.
std::string shear_stiffened_elements();

/// The same three results for the stress recovery of solids: always C_GLB.
/// Writes a trace line on every call.
void SELECT_MATERIAL_POST();

namespace material {

/// Direction cosines of a lamina turned by th1 and th2 (radians): row i holds
/// the global components of lamina axis i.
MOD_MATH::Mat3 ply_direction_cosines(double th1, double th2);

/// Engineering-strain transformation of the direction cosines R:
/// eps(axes of R) = T * eps(global).
Mat6 strain_transform(const MOD_MATH::Mat3& R);

/// The multi-field record `mf` (lamina axes) expressed in global axes, for a
/// lamina of direction cosines R, strain transformation T (= strain_transform(R))
/// and global stiffness C: expansions turned as strains, tensors as R^T K R,
/// coupling matrices as R^T e T, and the stress coefficients recomputed as C
/// times the turned expansions.
MOD_DATA::MF_RECORD rotate_mf_record(const MOD_DATA::MF_RECORD& mf, const MOD_MATH::Mat3& R, const Mat6& T,
                                     const Mat6& C);

/// Beam variant of a lamina stiffness C: the block of yy, xz, yz, xy condensed
/// to zero sigma_xx and sigma_zz; rows and columns xx and zz keep their own
/// 2x2 block of C and no coupling with the kept strains. Reads the upper
/// triangle of C only. Returns false (and leaves `out` unset) when the
/// condensed 2x2 block is not positive definite.
bool condense_beam(const Mat6& C, Mat6& out);

/// Plate variant of a lamina stiffness C: the block of xx, yy, xz, yz, xy
/// condensed to zero sigma_zz (plane stress); row and column zz keep only
/// their diagonal. Reads the upper triangle of C only. Returns false when the
/// zz diagonal is not positive.
bool condense_plate(const Mat6& C, Mat6& out);

} // namespace material

} // namespace zuno
