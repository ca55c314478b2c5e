#pragma once
// The eigen library (ARPACK, Fortran 77) and the dense kernels it comes with.
//
// The Fortran entry points are declared as the Fortran compiler emits them:
// lower-case names with a trailing underscore, every argument by address,
// INTEGER as int (32 bits), LOGICAL as fortran_logical (an int: 0 false,
// non-zero true) and, for every CHARACTER argument, a hidden length of type
// std::size_t appended after the last ordinary argument, in the order of the
// character arguments.
//
// The wrappers in zuno::platform::arpack pass those lengths from the texts
// themselves; use them rather than the raw declarations.
//
// The program defines dgemv_ itself (exported from the executables): the
// library's products with its Arnoldi basis, the bulk of its own work, come
// there and run on threads with the bits of one call of the BLAS (see
// eigen_products.hpp); every other call goes straight to the BLAS.
//
// Caution: dmout_ writes through the Fortran run time to the Fortran unit
// `lout` (unit 6 is the standard output; any other unit that Fortran has not
// opened becomes "fort.<lout>" in the working directory). The program's own
// numbered units are not Fortran units, so a table meant for a file of the
// program must be written through units:: instead.
#include <cstddef>
#include <string_view>

namespace zuno::platform {
using fortran_logical = int;
} // namespace zuno::platform

extern "C" {

// Reverse-communication Arnoldi iteration, real nonsymmetric problems.
void dnaupd_(int* ido, const char* bmat, const int* n, const char* which, const int* nev, double* tol, double* resid,
             const int* ncv, double* v, const int* ldv, int* iparam, int* ipntr, double* workd, double* workl,
             const int* lworkl, int* info, std::size_t bmat_len, std::size_t which_len);

// Ritz values and vectors after dnaupd_ (the arguments from bmat on are dnaupd_'s).
void dneupd_(const zuno::platform::fortran_logical* rvec, const char* howmny, zuno::platform::fortran_logical* select,
             double* dr, double* di, double* z, const int* ldz, const double* sigmar, const double* sigmai,
             double* workev, const char* bmat, const int* n, const char* which, const int* nev, double* tol,
             double* resid, const int* ncv, double* v, const int* ldv, int* iparam, int* ipntr, double* workd,
             double* workl, const int* lworkl, int* info, std::size_t howmny_len, std::size_t bmat_len,
             std::size_t which_len);

// Prints an m x n matrix with a title on Fortran unit lout (see the caution above).
void dmout_(const int* lout, const int* m, const int* n, const double* a, const int* lda, const int* idigit,
            const char* ifmt, std::size_t ifmt_len);

// BLAS level 1 and LAPACK's sqrt(x^2 + y^2) without overflow.
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
double dnrm2_(const int* n, const double* x, const int* incx);
void daxpy_(const int* n, const double* alpha, const double* x, const int* incx, double* y, const int* incy);
double dlapy2_(const double* x, const double* y);

// LAPACK's vector of random numbers (idist 2: uniform on (-1, 1)); iseed is updated.
void dlarnv_(const int* idist, int* iseed, const int* n, double* x);

} // extern "C"

namespace zuno::platform::arpack {

/// dnaupd_ with the hidden lengths taken from bmat and which. The library's
/// products with its basis (dgemv) are made by split_gemv on `threads`
/// threads (0: the run's, run_thread_choice) while it runs, with the bits
/// of one thread.
void dnaupd(int& ido, std::string_view bmat, int n, std::string_view which, int nev, double& tol, double* resid,
            int ncv, double* v, int ldv, int* iparam, int* ipntr, double* workd, double* workl, int lworkl, int& info,
            int threads = 0);

/// dneupd_ with the hidden lengths taken from howmny, bmat and which; its
/// products with the basis are split as dnaupd's are.
void dneupd(bool rvec, std::string_view howmny, fortran_logical* select, double* dr, double* di, double* z, int ldz,
            double sigmar, double sigmai, double* workev, std::string_view bmat, int n, std::string_view which, int nev,
            double& tol, double* resid, int ncv, double* v, int ldv, int* iparam, int* ipntr, double* workd,
            double* workl, int lworkl, int& info, int threads = 0);

/// dmout_ with the hidden length taken from the title.
void dmout(int lout, int m, int n, const double* a, int lda, int idigit, std::string_view title);

/// BLAS level 1 with unit strides, and dlapy2.
void dcopy(int n, const double* x, double* y);
double dnrm2(int n, const double* x);
void daxpy(int n, double alpha, const double* x, double* y);
double dlapy2(double x, double y);

/// n random numbers into x from the generator state iseed (four integers in
/// 0..4095, the last one odd), which is advanced; idist 2 gives uniform (-1, 1).
void dlarnv(int idist, int iseed[4], int n, double* x);

} // namespace zuno::platform::arpack
