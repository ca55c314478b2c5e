#include "main/interrupted_stop.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "iofile/report_files.hpp"
#include "mod/mod_management.hpp"
#include "support/interruption.hpp"

namespace zuno {

namespace {

/// Writes `text` to the file `path` anew through a descriptor of its own.
void write_anew(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

/// Runs on the watcher thread while the run's own thread may be anywhere:
/// the console goes through the C streams (which lock), the error file
/// through a descriptor of its own, written anew: until a stop the error
/// file holds only its begin frame, which the new text repeats. As for every
/// stop, a pending progress label is ended on standard output and the
/// diagnosis goes to standard error.
void announce(int signal, const std::vector<std::string>& removed) {
    const std::string text = interrupted_text(signal, removed);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    std::fputs((text + "\n").c_str(), stderr);
    std::fflush(stderr);
    write_anew(std::string("REPORT") + MOD_MANAGEMENT::SEP + "ERROR_file.dat", error_file_text(text));
}

} // namespace

std::string interrupted_text(int signal, const std::vector<std::string>& removed) {
    std::string text = " RUN INTERRUPTED BY " + interruption::signal_name(signal) + " BEFORE ITS END";
    for (const std::string& folder : removed) text += "\n ITS OUT-OF-CORE FACTOR FILES IN " + folder + " WERE REMOVED";
    return text;
}

void install_interrupted_stop() {
    interruption::install();
    interruption::set_stop_announcement(announce);
}

} // namespace zuno
