/*
 * Reads small system files and walks the folders of a control group from the run's own group
 * upward. visit_control_group works in stack buffers: it loads the group list through
 * read_file_into, picks a v1 or v2 path, then hands the visitor one folder at a time.
 * control_group wraps that walk with a visitor that gathers the folders in a vector. Nothing is
 * kept between calls.
 */
#include "support/system_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zuno {

std::string file_text(const std::string& path) {
    std::ifstream f(path);
    std::ostringstream text;
    if (f) text << f.rdbuf();
    return text.str();
}

long read_file_into(const char* path, char* text, std::size_t size) {
    if (size == 0) return -1;
    text[0] = '\0';
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t done = 0;
    // One byte stays free for the ending null, so a size of 16 takes at most 15 bytes and a longer
    // file is cut. The loop is needed because one read may return less than was asked for.
    while (done + 1 < size) {
        const ssize_t n = ::read(fd, text + done, size - 1 - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text[done] = '\0';
    return static_cast<long>(done);
}

double leading_figure(const char* text, const char** rest) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (rest != nullptr) *rest = end;
    // strtod leaves `end` at `text` when it finds no number, so "max" gives -1.0, while "50000
    // 100000" gives 50000 with `rest` at the blank before the second figure.
    return end == text ? -1.0 : v;
}

namespace {

/// True when the comma-separated `list` of `length` characters names `controller`.
bool lists_controller(const char* list, std::size_t length, const char* controller) {
    const std::size_t want = std::strlen(controller);
    std::size_t start = 0;
    while (start <= length) {
        std::size_t end = start;
        while (end < length && list[end] != ',') ++end;
        // Comparing lengths first keeps "cpu" from matching "cpuacct"; `list` has no null at its
        // end, so `length` alone bounds it.
        if (end - start == want && std::strncmp(list + start, controller, want) == 0) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

bool visit_control_group(const char* root, const char* controller, GroupFolderVisit visit, void* context) {
    char file[kGroupPathSize];
    static_assert(kGroupPathSize > 32, "room for the file name");
    if (std::snprintf(file, sizeof file, "%s/proc/self/cgroup", root) >= static_cast<int>(sizeof file)) return false;
    char lines[16384];
    if (read_file_into(file, lines, sizeof lines) < 0) return false;
    // The group's path in the v1 hierarchy of the controller, else in v2.
    const char* v1_path = nullptr;
    std::size_t v1_length = 0;
    const char* v2_path = nullptr;
    std::size_t v2_length = 0;
    for (const char* line = lines; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        if (end == nullptr) end = line + std::strlen(line);
        // Only the first two colons split a line, so the path may hold more of them. In
        // "4:cpu,cpuacct:/a" they stand at 1 and 13, which leaves a list of 11 characters.
        const char* a = static_cast<const char*>(std::memchr(line, ':', static_cast<std::size_t>(end - line)));
        const char* b = a == nullptr ? nullptr
                                     : static_cast<const char*>(std::memchr(a + 1, ':', static_cast<std::size_t>(end - a - 1)));
        if (b != nullptr) {
            const std::size_t listed = static_cast<std::size_t>(b - a - 1);
            if (a - line == 1 && line[0] == '0' && listed == 0) {
                v2_path = b + 1, v2_length = static_cast<std::size_t>(end - b - 1);
            } else if (lists_controller(a + 1, listed, controller)) {
                v1_path = b + 1, v1_length = static_cast<std::size_t>(end - b - 1);
            }
        }
        line = *end == '\0' ? end : end + 1;
    }
    // A v1 match wins over the v2 line whichever came first in the file.
    const bool v1 = v1_path != nullptr;
    if (!v1 && v2_path == nullptr) return false;
    char path[kGroupPathSize];
    const std::size_t length = v1 ? v1_length : v2_length;
    if (length >= sizeof path) return false;
    std::memcpy(path, v1 ? v1_path : v2_path, length);
    path[length] = '\0';
    std::size_t n = length;
    // Each pass cuts the last part off `path`: "/a/b" in v2 gives /sys/fs/cgroup/a/b,
    // /sys/fs/cgroup/a and /sys/fs/cgroup below `root`.
    for (;;) {
        while (n > 1 && path[n - 1] == '/') path[--n] = '\0';
        const bool top = n == 0 || (n == 1 && path[0] == '/');
        char folder[kGroupPathSize];
        const int made = v1 ? std::snprintf(folder, sizeof folder, "%s/sys/fs/cgroup/%s%s", root, controller,
                                            top ? "" : path)
                            : std::snprintf(folder, sizeof folder, "%s/sys/fs/cgroup%s", root, top ? "" : path);
        if (made < 0 || made >= static_cast<int>(sizeof folder)) return true;
        if (!visit(folder, v1, context) || top) return true;
        char* slash = std::strrchr(path, '/');
        // Keeping "/" here, rather than stopping, gives the hierarchy's root its own visit before
        // `top` ends the loop.
        if (slash == nullptr || slash == path) {
            path[0] = '/', path[1] = '\0', n = 1;
        } else {
            *slash = '\0';
            n = static_cast<std::size_t>(slash - path);
        }
    }
}

ControlGroup control_group(const std::string& root, std::string_view controller) {
    ControlGroup group;
    // A string_view need not end in a null, which the C-style call needs.
    const std::string name(controller);
    visit_control_group(
        root.c_str(), name.c_str(),
        [](const char* folder, bool v1, void* context) {
            auto* g = static_cast<ControlGroup*>(context);
            g->v1 = v1;
            // The folder is copied, as its buffer lasts only for one pass of the walk.
            g->folders.emplace_back(folder);
            return true;
        },
        &group);
    return group;
}

} // namespace zuno
