#include "support/system_files.hpp"

#include <fstream>
#include <sstream>

namespace zuno {

std::string file_text(const std::string& path) {
    std::ifstream f(path);
    std::ostringstream text;
    if (f) text << f.rdbuf();
    return text.str();
}

ControlGroup control_group(const std::string& root, std::string_view controller) {
    std::istringstream lines(file_text(root + "/proc/self/cgroup"));
    const std::string wanted = "," + std::string(controller) + ",";
    std::string line, v1_path, v2_path;
    bool v1 = false, v2 = false;
    while (std::getline(lines, line)) {
        const std::size_t a = line.find(':');
        const std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        const std::string controllers = "," + line.substr(a + 1, b - a - 1) + ",";
        const std::string path = line.substr(b + 1);
        if (line.compare(0, a, "0") == 0 && controllers == ",,") v2 = true, v2_path = path;
        else if (controllers.find(wanted) != std::string::npos) v1 = true, v1_path = path;
    }
    ControlGroup group;
    group.v1 = v1;
    if (!v1 && !v2) return group;
    const std::string base = root + (v1 ? "/sys/fs/cgroup/" + std::string(controller) : std::string("/sys/fs/cgroup"));
    std::string path = v1 ? v1_path : v2_path;
    for (;;) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        group.folders.push_back(base + (path == "/" ? std::string() : path));
        if (path.empty() || path == "/") break;
        const std::size_t slash = path.rfind('/');
        path = slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    return group;
}

} // namespace zuno
