/* Loaded into a run of the program (LD_PRELOAD) by the tests.
 *
 * ZUNO_HOLD=ordering|factorisation|solve holds the run at that point: the
 * graph partitioner's installing its own SIGTERM handler (inside the
 * ordering), the numerical factorisation (in core or out of core) or the
 * first solve (the library's, or the program's own over its factor). The
 * file ZUNO_HOLD_MARK is made there, then the call waits for 60 s before it
 * goes on.
 *
 * ZUNO_FLOCK_ERRNO=n makes every flock fail with errno n, as on a file
 * system that takes no lock.
 *
 * ZUNO_LOAD_MARK=path writes to path, as the shim loads, the thread settings
 * the libraries read at their load ("NAME=value" lines, "NAME unset") and
 * the threads the BLAS took from them ("blas N"): what the process image
 * that runs finds, after the program's earliest step. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <dmumps_c.h>

static void *next(const char *name) { return dlsym(RTLD_NEXT, name); }

/* Marks the point `point` and waits there, when it is the one asked for. */
static void hold_at(const char *point) {
    const char *wanted = getenv("ZUNO_HOLD");
    const char *mark = getenv("ZUNO_HOLD_MARK");
    if (wanted == NULL || strcmp(wanted, point) != 0 || mark == NULL) return;
    static int held = 0;
    if (held++) return;
    const int fd = open(mark, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
    struct timespec t = {60, 0};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

typedef void (*handler_t)(int);

static int foreign_handler(int sig, handler_t h) { return sig == SIGTERM && h != SIG_DFL && h != SIG_IGN && h != SIG_ERR; }

handler_t __sysv_signal(int sig, handler_t h) {
    handler_t (*real)(int, handler_t) = (handler_t (*)(int, handler_t))next("__sysv_signal");
    handler_t old = real(sig, h);
    if (foreign_handler(sig, h)) hold_at("ordering");
    return old;
}

handler_t signal(int sig, handler_t h) {
    handler_t (*real)(int, handler_t) = (handler_t (*)(int, handler_t))next("signal");
    handler_t old = real(sig, h);
    if (foreign_handler(sig, h)) hold_at("ordering");
    return old;
}

int cholmod_factorize(void *a, void *l, void *c) {
    hold_at("factorisation");
    int (*real)(void *, void *, void *) = (int (*)(void *, void *, void *))next("cholmod_factorize");
    return real(a, l, c);
}

/* The numerical factorisation of the program's own over the library's
 * supernodes calls the dense Cholesky kernel on its team's threads. */
void dpotrf_(const char *uplo, const int *n, double *a, const int *lda, int *info, size_t uplo_length) {
    hold_at("factorisation");
    void (*real)(const char *, const int *, double *, const int *, int *, size_t) =
        (void (*)(const char *, const int *, double *, const int *, int *, size_t))next("dpotrf_");
    real(uplo, n, a, lda, info, uplo_length);
}

int cholmod_solve2(int sys, void *l, void *b, void *bset, void **x, void **xset, void **y, void **e, void *c) {
    hold_at("solve");
    int (*real)(int, void *, void *, void *, void **, void **, void **, void **, void *) =
        (int (*)(int, void *, void *, void *, void **, void **, void **, void **, void *))next("cholmod_solve2");
    return real(sys, l, b, bset, x, xset, y, e, c);
}

/* The program's own solves over that factor copy the right-hand sides
 * into place with the BLAS before they go through the factor. */
void dcopy_(const int *n, const double *x, const int *incx, double *y, const int *incy) {
    hold_at("solve");
    void (*real)(const int *, const double *, const int *, double *, const int *) =
        (void (*)(const int *, const double *, const int *, double *, const int *))next("dcopy_");
    real(n, x, incx, y, incy);
}

void dmumps_c(DMUMPS_STRUC_C *id) {
    if (id->job == 2) hold_at("factorisation");
    if (id->job == 3) hold_at("solve");
    void (*real)(DMUMPS_STRUC_C *) = (void (*)(DMUMPS_STRUC_C *))next("dmumps_c");
    real(id);
}

int flock(int fd, int operation) {
    const char *err = getenv("ZUNO_FLOCK_ERRNO");
    if (err != NULL && atoi(err) > 0) {
        errno = atoi(err);
        return -1;
    }
    int (*real)(int, int) = (int (*)(int, int))next("flock");
    return real(fd, operation);
}

/* After the libraries the program needs (the BLAS among them), which the
 * loader sets up before a library preloaded ahead of them. */
__attribute__((constructor)) static void mark_load(void) {
    const char *mark = getenv("ZUNO_LOAD_MARK");
    if (mark == NULL) return;
    static const char *const names[] = {"OPENBLAS_NUM_THREADS", "OMP_THREAD_LIMIT", "OMP_WAIT_POLICY",
                                        "OPENBLAS_THREAD_TIMEOUT", "OMP_NUM_THREADS"};
    char text[1024];
    size_t at = 0;
    for (size_t k = 0; k < sizeof names / sizeof names[0]; ++k) {
        const char *v = getenv(names[k]);
        const int made = v != NULL ? snprintf(text + at, sizeof text - at, "%s=%s\n", names[k], v)
                                   : snprintf(text + at, sizeof text - at, "%s unset\n", names[k]);
        if (made > 0 && (size_t)made < sizeof text - at) at += (size_t)made;
    }
    int (*threads)(void) = (int (*)(void))dlsym(RTLD_DEFAULT, "openblas_get_num_threads");
    const int made = snprintf(text + at, sizeof text - at, "blas %d\n", threads != NULL ? threads() : -1);
    if (made > 0 && (size_t)made < sizeof text - at) at += (size_t)made;
    const int fd = open(mark, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, text, at) < 0) {
    }
    close(fd);
}
