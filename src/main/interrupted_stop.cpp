#include "main/interrupted_stop.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "iofile/report_files.hpp"
#include "mod/mod_management.hpp"
#include "support/interruption.hpp"

namespace zuno {

namespace {

/// Writes all of `text` to the descriptor `fd`; false when a write failed.
bool write_all(int fd, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

/// Replaces the file `path` by one holding `text`: written whole under a name
/// of its own in the same folder, then renamed into place, so that the file
/// is never seen empty or half written, and writes of the run's own thread
/// to the file it replaces no longer reach it. Plain descriptors and
/// buffers of the stack only.
void replace_file(const char* path, std::string_view text) {
    char part[4096];
    const int made = std::snprintf(part, sizeof part, "%s.part", path);
    if (made < 0 || static_cast<std::size_t>(made) >= sizeof part) return;
    const int fd = ::open(part, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const bool written = write_all(fd, text);
    if (::close(fd) == 0 && written && ::rename(part, path) == 0) return;
    ::unlink(part);
}

/// REPORT/ERROR_file.dat, with the run's separator.
const char* error_file_path() {
    static char path[64];
    std::snprintf(path, sizeof path, "REPORT%cERROR_file.dat", MOD_MANAGEMENT::SEP);
    return path;
}

/// Runs on the watcher thread while the run's own thread may be anywhere, so
/// it writes through plain descriptors only. The error file of a run that
/// holds its working folder is replaced first (until a stop it holds only its
/// begin frame, which the new text repeats): a console that blocks cannot
/// keep it from the record. Then, as for every stop, a pending progress label
/// is ended on standard output and the diagnosis goes to standard error;
/// after SIGPIPE the console is gone and the error file alone has it.
void announce(int signal, const std::vector<std::string>& removed, bool held) {
    const std::string text = interrupted_text(signal, removed);
    if (held) replace_file(error_file_path(), error_file_text(text));
    if (signal == SIGPIPE) return;
    write_all(1, "\n");
    write_all(2, text + "\n");
}

} // namespace

std::string interrupted_text(int signal, const std::vector<std::string>& removed) {
    std::string text = " RUN INTERRUPTED BY " + interruption::signal_name(signal) + " BEFORE ITS END";
    for (const std::string& folder : removed) text += "\n ITS OUT-OF-CORE FACTOR FILES IN " + folder + " WERE REMOVED";
    return text;
}

void write_stop_directly(std::string_view diagnosis) {
    // Held by the one thread that stops the run.
    static char file[8192];
    if (interruption::record() == interruption::Record::Held) {
        const std::size_t n = error_file_text_into(diagnosis, file, sizeof file);
        replace_file(error_file_path(), std::string_view(file, std::min(n, sizeof file - 1)));
    }
    write_all(1, "\n");
    write_all(2, diagnosis);
    write_all(2, "\n");
}

void install_interrupted_stop() {
    interruption::install();
    interruption::set_stop_announcement(announce);
}

} // namespace zuno
