#pragma once
// Program-wide element integral sets: the 1-D, 2-D and 3-D element sets (plain
// arrays and their reduced-count twins) and the 1-D, 2-D and 3-D MITC sets.
// Arrays of equal name in different sets are different storage: a name is
// always read through its set, e.g. ELEM_2D().N0X(I, J).
//
// First subscript: node I (or a tying point on the I side); second: node J.
// Every set lives on the heap, one per thread (for the calling thread's
// element loop), as long as its thread. An integrator keeps every
// entry outside the block of the current element zero: it clears the block of
// the previous call and its own block only (the extents are remembered below),
// so the sets must be written by their integrators only.
#include <cstdint>

#include "support/fixed_array.hpp"

namespace MOD_FEM_INTEGRALS {

using M4 = zuno::FixedMat<4, 4>;
using M16 = zuno::FixedMat<16, 16>;
using M27 = zuno::FixedMat<27, 27>;

/// 1-D element set (beams), 4 x 4.
struct SET_1D {
    M4 N00, N0Y, NY0, NYY;
    M4 N00R, N0YR, NY0R, NYYR;
    int used = 0;     ///< extent filled by the last call in the plain arrays
    int used_red = 0; ///< extent filled in the reduced twins
};

/// 2-D element set (plates), 16 x 16.
struct SET_2D {
    M16 N00, N0X, N0Y, NX0, NY0, NXX, NXY, NYX, NYY;
    M16 N00R, N0XR, N0YR, NX0R, NY0R, NXXR, NXYR, NYXR, NYYR;
    int used = 0;
    int used_red = 0;
};

/// 3-D element set (solids), 27 x 27.
struct SET_3D {
    M27 N00, N0Y, N0X, N0Z, NX0, NY0, NZ0, NXX, NXY, NXZ, NYX, NYY, NYZ, NZX, NZY, NZZ;
    M27 N00R, N0YR, N0XR, N0ZR, NX0R, NY0R, NZ0R, NXXR, NXYR, NXZR, NYXR, NYYR, NYZR, NZXR, NZYR, NZZR;
    int used = 0;
    int used_red = 0;
};

/// 1-D MITC set (beams), 4 x 4; K, L tying points.
struct MITC_SET_1D {
    M4 N_TP;  ///< (K, I) shape function of node I at tying point K
    M4 NY_TP; ///< (K, I) its axial derivative there
    M4 MM00, MN00, NM00, MN0Y, NMY0;
};

/// 2-D MITC set (plates).
struct MITC_SET_2D {
    /// (tying point r of the group, element node k), 6 x 9.
    zuno::FixedMat<6, 9> N_TPM1, N_TPM2, N_TPM3, NX_TPM1, NX_TPM2, NX_TPM3, NY_TPM1, NY_TPM2, NY_TPM3;
    M16 M1M1, M2M2, M3M3, M1M2, M1M3, M2M1, M2M3, M3M1, M3M2;
    M16 M1N, M2N, M3N, NM1, NM2, NM3;
    zuno::FixedMat<9, 9> M1NY, M1NX, M2NY, M2NX, NYM1, NXM1;
    int used = 0;
};

/// 3-D MITC set (solids), 27 x 27.
struct MITC_SET_3D {
    /// (tying point a of the group, element node k).
    M27 NX_TPM1, NZ_TPM1, NY_TPM2, NZ_TPM2, NX_TPM3, NY_TPM3;
    M27 M1NX, M2NX, M3NX, M1NY, M2NY, M3NY, M1NZ, M2NZ, M3NZ;
    M27 NXM1, NXM2, NXM3, NYM1, NYM2, NYM3, NZM1, NZM2, NZM3;
    M27 M1M1, M2M2, M3M3, M1M2, M1M3, M2M1, M2M3, M3M1, M3M2;
    int used = 0;
};

SET_1D& ELEM_1D();
SET_2D& ELEM_2D();
SET_3D& ELEM_3D();
MITC_SET_1D& MITC_1D();
MITC_SET_2D& MITC_2D();
MITC_SET_3D& MITC_3D();

/// Tying points per strain group of the current MITC element (the last writer's).
inline thread_local int32_t N_TYING = 0;

/// Zeroes every set and N_TYING (tests).
void reset();

} // namespace MOD_FEM_INTEGRALS
