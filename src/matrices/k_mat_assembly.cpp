// Conversion of the assembled elastic stiffness into the named matrix K_MAT.
#include "matrices/k_uu_matrix.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_matrices.hpp"

namespace zuno {

void K_MAT_ASSEMBLY() { ROW_STORE_TO_CRS(MOD_MATRICES::K_MAT, "    --> K_NZ:"); }

} // namespace zuno
