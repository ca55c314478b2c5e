// Conversions of the row stores of the rotordynamic, prestress, bearing and
// tangent matrices into their named compressed-row matrices.
#include "matrices/matrices_shared.hpp"
#include "matrices/rotor_matrices.hpp"
#include "mod/mod_matrices.hpp"

namespace zuno {

using namespace MOD_MATRICES;

// All four Coriolis conversions write to G_COR, so the matrix holds one formulation at a time. The
// matching builder, here G_COR_MATRIX, has to fill the open row store first.
void G_COR_MAT_ASSEMBLY() { ROW_STORE_TO_CRS(G_COR, "    --> G_NZ:"); }
void G_COR_MAT_ASSEMBLY_B() { ROW_STORE_TO_CRS(G_COR, "    --> G_NZ:"); }
void G_COR_MAT_ASSEMBLY_I() { ROW_STORE_TO_CRS(G_COR, "    --> G_NZ:"); }
void G_COR_MAT_ASSEMBLY_GER() { ROW_STORE_TO_CRS(G_COR, "    --> G_NZ:"); }
// The three softening variants share K_SOF in the same way.
void K_SOFT_MAT_ASSEMBLY() { ROW_STORE_TO_CRS(K_SOF, "    --> G_NZ:"); }
void K_SOFT_MAT_ASSEMBLY_I() { ROW_STORE_TO_CRS(K_SOF, "    --> G_NZ:"); }
void K_SOFT_MAT_ASSEMBLY_B() { ROW_STORE_TO_CRS(K_SOF, "    --> G_NZ:"); }
void D_ROT_MAT_ASSEMBLY() { ROW_STORE_TO_CRS(D_ROT, "    --> D_NZ:"); }
void C_ROT_MAT_ASSEMBLY() { ROW_STORE_TO_CRS(C_ROT, "    --> C_NZ:"); }
// K_STI and K_ST2 are separate targets, so converting one geometric matrix leaves the other in
// place.
void K_GEOM_MAT_ASSEMBLY() { ROW_STORE_TO_CRS(K_STI, "    --> G_NZ:"); }
void K_GEOM_MAT_ASSEMBLY_2() { ROW_STORE_TO_CRS(K_ST2, "    --> G_NZ:"); }
void K_BEAR_ASSEMBLY() { ROW_STORE_TO_CRS(K_BEA, "    --> G_NZ:"); }
void D_BEAR_ASSEMBLY() { ROW_STORE_TO_CRS(D_BEA, "    --> G_NZ:"); }
// Both second bearing matrices pass an extra true that the other conversions omit.
void K_BEAR2_ASSEMBLY() { ROW_STORE_TO_CRS(K_BE2, "    --> G_NZ:", true); }
void D_BEAR2_ASSEMBLY() { ROW_STORE_TO_CRS(D_BE2, "    --> G_NZ:", true); }
// K_TN_MATRIX_SYMMETRIC bypasses this step, writing values straight into an existing pattern.
void K_TAN_ASSEMBLY() { ROW_STORE_TO_CRS(K_TAN, "    --> KT_NZ:"); }

} // namespace zuno
