// The program's own entry for the BLAS matrix product: the libraries it links
// (the sparse direct solvers) find this definition before the BLAS library's,
// which it calls in turn for every product it does not forward.
#include "platform/single_column_products.hpp"

#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

using GemmFn = void(const char*, const char*, const int*, const int*, const int*, const double*, const double*,
                    const int*, const double*, const int*, const double*, double*, const int*, std::size_t,
                    std::size_t);

thread_local int scope_depth = 0;
thread_local std::int64_t forwarded_products = 0;

/// The BLAS library's own matrix product, the next definition after this one.
GemmFn* library_gemm() {
    static GemmFn* const gemm = [] {
        auto* f = reinterpret_cast<GemmFn*>(dlsym(RTLD_NEXT, "dgemm_"));
        if (f == nullptr) {
            std::fputs(" NO BLAS LIBRARY WITH A MATRIX PRODUCT (dgemm_) IS LINKED\n", stderr);
            std::abort();
        }
        return f;
    }();
    return gemm;
}

bool no_transpose(const char* t) { return *t == 'N' || *t == 'n'; }

} // namespace

extern "C" {

void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            const double* x, const int* incx, const double* beta, double* y, const int* incy, std::size_t trans_len);

/// C = alpha op(A) op(B) + beta C, with the gfortran character lengths.
__attribute__((visibility("default"))) void dgemm_(const char* transa, const char* transb, const int* m,
                                                   const int* n, const int* k, const double* alpha, const double* a,
                                                   const int* lda, const double* b, const int* ldb,
                                                   const double* beta, double* c, const int* ldc,
                                                   std::size_t transa_len, std::size_t transb_len) {
    // A product with no inner dimension only scales C, which the vector
    // kernel would skip: the library keeps those, and every empty one.
    if (scope_depth > 0 && *n == 1 && *m > 0 && *k > 0) {
        // op(B) of one column: B's first column, or its first row.
        const int incx = no_transpose(transb) ? 1 : *ldb;
        const int rows = no_transpose(transa) ? *m : *k;
        const int cols = no_transpose(transa) ? *k : *m;
        const int one = 1;
        // A product with beta zero never reads C.
        if (*beta == 0.0)
            for (int i = 0; i < *m; ++i) c[i] = 0.0;
        dgemv_(transa, &rows, &cols, alpha, a, lda, b, &incx, beta, c, &one, 1);
        ++forwarded_products;
        return;
    }
    library_gemm()(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, transa_len, transb_len);
}

} // extern "C"

namespace zuno::platform {

SingleColumnProducts::SingleColumnProducts() {
    library_gemm(); // resolved before any product of the scope needs it
    ++scope_depth;
}

SingleColumnProducts::~SingleColumnProducts() { --scope_depth; }

std::int64_t SingleColumnProducts::forwarded() { return forwarded_products; }

} // namespace zuno::platform
