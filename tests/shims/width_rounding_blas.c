/* A BLAS whose matrix products round some columns by the width of the
 * product, for the tests: dgemm_ forwards to the BLAS that is loaded, then
 * forms again the columns past its last whole chunk of CHUNK columns (none
 * in a product of fewer), each sum taken in the reverse order. Every
 * product is right to rounding; a column comes out in other last bits in a
 * product of another width, as the AVX-512 kernels of OpenBLAS give.
 *
 * Preloaded into a run of the program (LD_PRELOAD) where
 * ZUNO_WIDTH_ROUNDING is set; linked into the tests, it forwards every
 * product unchanged except while zuno_width_rounding(1) holds.
 *
 * Where ZUNO_THREAD_ROUNDING is set in a run, a product made while the BLAS
 * runs on more than one thread also forms its last column again in the
 * reverse order: a column comes out in other last bits on another count of
 * the BLAS's threads, as a BLAS that cuts a product among its threads by
 * their number gives. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>

#define CHUNK 12

typedef void (*Dgemm)(const char *, const char *, const int *, const int *, const int *, const double *,
                      const double *, const int *, const double *, const int *, const double *, double *,
                      const int *);

typedef int (*GetThreads)(void);

static Dgemm real_dgemm;
static GetThreads blas_threads;
static atomic_int rounding;
static atomic_int thread_rounding;
static atomic_long columns_formed;

__attribute__((constructor)) static void resolve(void) {
    real_dgemm = (Dgemm)dlsym(RTLD_NEXT, "dgemm_");
    blas_threads = (GetThreads)dlsym(RTLD_DEFAULT, "openblas_get_num_threads");
    if (getenv("ZUNO_WIDTH_ROUNDING") != NULL) atomic_store(&rounding, 1);
    if (getenv("ZUNO_THREAD_ROUNDING") != NULL) atomic_store(&thread_rounding, 1);
}

/* Sets whether the products round by width (in the tests' own process). */
void zuno_width_rounding(int on) { atomic_store(&rounding, on); }

/* Columns formed again since the process started. */
long zuno_width_rounded_columns(void) { return atomic_load(&columns_formed); }

static int transposed(const char *t) { return *t == 'T' || *t == 't' || *t == 'C' || *t == 'c'; }

void dgemm_(const char *ta, const char *tb, const int *m, const int *n, const int *k, const double *alpha,
            const double *a, const int *lda, const double *b, const int *ldb, const double *beta, double *c,
            const int *ldc) {
    int first = *n - *n % CHUNK;
    int tail = atomic_load(&rounding) && *m > 0 && first > 0 ? *n - first : 0;
    if (atomic_load(&thread_rounding) && *m > 0 && *n > 0 && tail == 0 && blas_threads != NULL &&
        blas_threads() > 1) {
        first = *n - 1;
        tail = 1;
    }
    double *kept = NULL;
    if (tail > 0 && *beta != 0.0) {
        /* C before the product, where the columns formed again take it in. */
        kept = malloc(sizeof(double) * (size_t)*m * (size_t)tail);
        const size_t rows = (size_t)*m;
        if (kept != NULL)
            for (int j = 0; j < tail; ++j)
                memcpy(kept + (size_t)j * rows, c + (size_t)(first + j) * (size_t)*ldc, sizeof(double) * rows);
    }
    real_dgemm(ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
    if (tail == 0 || (*beta != 0.0 && kept == NULL)) return;
    const int at = transposed(ta), bt = transposed(tb);
    for (int j = first; j < *n; ++j) {
        for (int i = 0; i < *m; ++i) {
            double sum = 0.0;
            for (int p = *k - 1; p >= 0; --p) {
                const double x = at ? a[p + (size_t)i * (size_t)*lda] : a[i + (size_t)p * (size_t)*lda];
                const double y = bt ? b[j + (size_t)p * (size_t)*ldb] : b[p + (size_t)j * (size_t)*ldb];
                sum += x * y;
            }
            double *to = c + i + (size_t)j * (size_t)*ldc;
            *to = *alpha * sum;
            if (kept != NULL) *to += *beta * kept[i + (size_t)(j - first) * (size_t)*m];
        }
    }
    free(kept);
    atomic_fetch_add(&columns_formed, tail);
}
