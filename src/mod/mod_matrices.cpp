/*
 * Gives checked access to the row store and frees matrix storage. store_row finds a row, and that
 * row's col and val then read its entries; reset closes the store before releasing the matrices,
 * their value images and the work slots.
 */
#include "mod/mod_matrices.hpp"

#include "mod/row_store.hpp"

namespace MOD_MATRICES {

int32_t ROW_LIST::col(int32_t k) const {
    // The bound is NZ_ROW, not the capacity, so the spare zero slots cannot be read as entries.
    if (k < 1 || k > NZ_ROW) zuno::detail::array_bounds_fail("COL", 1, k, 1, NZ_ROW);
    return COL[static_cast<std::size_t>(k - 1)];
}

double ROW_LIST::val(int32_t k) const {
    if (k < 1 || k > NZ_ROW) zuno::detail::array_bounds_fail("VAL", 1, k, 1, NZ_ROW);
    return VAL[static_cast<std::size_t>(k - 1)];
}

ROW_LIST& store_row(int32_t i) {
    // Tested first so that a closed store is not reported as a bad row number.
    if (!MTR_R_OPEN) zuno::detail::array_unallocated_fail("MTR_R");
    const auto n = static_cast<long>(MTR_R.size());
    if (i < 1 || i > n) zuno::detail::array_bounds_fail("MTR_R", 1, i, 1, n);
    return MTR_R[static_cast<std::size_t>(i - 1)];
}

void CRS_MATRIX::release() {
    if (VAL.allocated()) VAL.deallocate();
    if (COL.allocated()) COL.deallocate();
    if (ROW_P.allocated()) ROW_P.deallocate();
    TIES.clear();
    NZ = NC = NR = 0;
}

void reset() {
    // Swapping with an empty vector also gives back the capacity, which clear() would keep.
    std::vector<ROW_LIST>().swap(MTR_R);
    zuno::drop_kept_rows();
    MTR_R_OPEN = false;
    MTR_R_NC = 0;
    MTR_R_NAME.clear();
    for (CRS_MATRIX* m : {&K_MAT, &M_MAT, &K_AST, &D_AST, &K_SOF, &G_COR, &K_STI, &K_ST2, &K_BEA, &K_BE2, &D_BEA,
                          &D_BE2, &D_ROT, &C_ROT, &K_SEC, &K_TAN, &K_TOT, &M_TOT, &D_TOT})
        m->release();
    for (Array1<double>* image : {&K_U, &K_A, &D_A, &K_O, &K_S, &K_B, &D_S, &D_B})
        if (image->allocated()) image->deallocate();
    if (O_MTR.allocated()) O_MTR.deallocate();
}

} // namespace MOD_MATRICES
