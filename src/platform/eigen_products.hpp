#pragma once
// The eigen library's products on the run's threads: the program's own
// dgemv_, which overrides the BLAS's for the whole process (the executables
// export it), cuts the products with the Arnoldi basis that the library
// makes inside dnaupd and dneupd on the thread that called them into pieces
// made on the run's threads, with the bits of one call of the BLAS; every
// other call of dgemv goes to the BLAS as it came.

namespace zuno::platform::arpack {

/// While it lives, the eigen library's products on the calling thread are
/// split on `threads` threads (split_gemv); the threads before it after.
class EigenProductThreads {
public:
    explicit EigenProductThreads(int threads);
    ~EigenProductThreads();
    EigenProductThreads(const EigenProductThreads&) = delete;
    EigenProductThreads& operator=(const EigenProductThreads&) = delete;

private:
    int kept_;
};

/// y := alpha op(A) x + beta y, op(A) = A for trans 'N' and A' for 'T'
/// ('C' alike), A m x n with leading dimension lda, unit strides: the BLAS's
/// dgemv, made on up to `threads` threads in pieces whose every entry the
/// BLAS forms as it does in one call of the whole. A transposed product is
/// cut into groups of four columns (each entry is one column's dot product
/// over all m rows), a plain one into blocks of 4,096 rows (each entry is one
/// row's sum over the columns). Where the BLAS of this process is found to
/// form any such entry otherwise (a check made once, on a probe product), or
/// the product is small, it is one call of the BLAS on the calling thread.
void split_gemv(int threads, char trans, int m, int n, double alpha, const double* a, int lda, const double* x,
                double beta, double* y);

/// Whether split_gemv cuts its products for this process's BLAS (the probe).
bool gemv_split_keeps_bits();

/// The products split_gemv has cut into pieces so far in this process.
long long split_gemv_count();

} // namespace zuno::platform::arpack
