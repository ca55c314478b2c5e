// The running image started again (the thread environment's settings in
// place) and the process's name.
#include "platform/running_image.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zuno::platform {

void exec_running_image(char** argv, char** env) {
    // The running image itself, whatever its file's name now holds (an
    // upgrade may have put another file there, or removed it): never a file
    // found by name.
    const int self = ::open("/proc/self/exe", O_PATH | O_CLOEXEC);
    if (self < 0) return;
    ::execveat(self, "", argv, env, AT_EMPTY_PATH);
    const int error = errno;
    ::close(self);
    errno = error;
}

void name_process(char** argv) {
    if (argv == nullptr || argv[0] == nullptr) return;
    const char* base = std::strrchr(argv[0], '/');
    base = base == nullptr ? argv[0] : base + 1;
    if (*base == '\0') return;
    // The kernel keeps the first 15 characters.
    ::prctl(PR_SET_NAME, base, 0, 0, 0);
}

} // namespace zuno::platform
