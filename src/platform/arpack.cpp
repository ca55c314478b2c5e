/*
 * Forwards C++ calls to the Fortran entry points, turning values into addresses and text sizes
 * into hidden lengths. The two eigen routines also set the thread count for the library's basis
 * products while they run. An eigenvalue run calls dnaupd repeatedly, doing the work ido asks for
 * between calls, and then dneupd on the same arrays.
 */
#include "platform/arpack.hpp"

#include "platform/eigen_products.hpp"
#include "platform/thread_setup.hpp"

namespace zuno::platform::arpack {

void dnaupd(int& ido, std::string_view bmat, int n, std::string_view which, int nev, double& tol, double* resid,
            int ncv, double* v, int ldv, int* iparam, int* ipntr, double* workd, double* workl, int lworkl, int& info,
            int threads) {
    // The scope object lasts until the return, so it covers the whole library call; a count of
    // zero or less takes the run's choice.
    const EigenProductThreads scope(threads > 0 ? threads : run_thread_choice().used);
    // ido, tol and info are the caller's own variables, so what the library writes there carries
    // over to the next call, whereas n, nev, ncv, ldv and lworkl are local copies.
    dnaupd_(&ido, bmat.data(), &n, which.data(), &nev, &tol, resid, &ncv, v, &ldv, iparam, ipntr, workd, workl, &lworkl,
            &info, bmat.size(), which.size());
}

void dneupd(bool rvec, std::string_view howmny, fortran_logical* select, double* dr, double* di, double* z, int ldz,
            double sigmar, double sigmai, double* workev, std::string_view bmat, int n, std::string_view which, int nev,
            double& tol, double* resid, int ncv, double* v, int ldv, int* iparam, int* ipntr, double* workd,
            double* workl, int lworkl, int& info, int threads) {
    const fortran_logical rv = rvec ? 1 : 0;
    const EigenProductThreads scope(threads > 0 ? threads : run_thread_choice().used);
    dneupd_(&rv, howmny.data(), select, dr, di, z, &ldz, &sigmar, &sigmai, workev, bmat.data(), &n, which.data(), &nev,
            &tol, resid, &ncv, v, &ldv, iparam, ipntr, workd, workl, &lworkl, &info, howmny.size(), bmat.size(),
            which.size());
}

void dmout(int lout, int m, int n, const double* a, int lda, int idigit, std::string_view title) {
    dmout_(&lout, &m, &n, a, &lda, &idigit, title.data(), title.size());
}

void dcopy(int n, const double* x, double* y) {
    const int one = 1;
    dcopy_(&n, x, &one, y, &one);
}

double dnrm2(int n, const double* x) {
    const int one = 1;
    return dnrm2_(&n, x, &one);
}

void daxpy(int n, double alpha, const double* x, double* y) {
    const int one = 1;
    daxpy_(&n, &alpha, x, &one, y, &one);
}

double dlapy2(double x, double y) { return dlapy2_(&x, &y); }

// The array parameter is a pointer to the caller's four integers, so successive calls continue the
// sequence and restoring the seed repeats it.
void dlarnv(int idist, int iseed[4], int n, double* x) { dlarnv_(&idist, iseed, &n, x); }

} // namespace zuno::platform::arpack
