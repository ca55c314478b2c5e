/* Starts a program as a launcher that blocked the interrupting signals
 * starts it (a batch scheduler, a thread of a Python program): SIGINT,
 * SIGTERM, SIGHUP, SIGQUIT and SIGPIPE blocked, and SIGPIPE ignored as
 * Python's os.execv hands it on. Usage: PROGRAM [ARGUMENT...]. */
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const int five[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
    sigset_t set;
    sigemptyset(&set);
    for (size_t k = 0; k < sizeof five / sizeof five[0]; ++k) sigaddset(&set, five[k]);
    if (sigprocmask(SIG_BLOCK, &set, NULL) != 0 || signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        perror("blocked_start");
        return 126;
    }
    execv(argv[1], argv + 1);
    perror(argv[1]);
    return 127;
}
