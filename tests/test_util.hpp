#pragma once
// Shared test fixtures: a scratch working folder entered for the test's
// lifetime, file helpers and a console capture.
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/units.hpp"

/// Defined in the sanitizer builds, whose shadow memory takes more address
/// space than any limit a test sets leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZUNO_TEST_SHADOW_MEMORY 1
#endif

namespace zuno::test {

/// An address range of `bytes` reserved without memory behind it (pages come
/// in only where they are touched: an array of billions of entries of which
/// a test uses a few), released at destruction; data() is null where the
/// system gives no such range.
class ReservedRange {
public:
    explicit ReservedRange(std::size_t bytes) : bytes_(bytes) {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data_ = p == MAP_FAILED ? nullptr : p;
    }
    ~ReservedRange() {
        if (data_ != nullptr) ::munmap(data_, bytes_);
    }
    ReservedRange(const ReservedRange&) = delete;
    ReservedRange& operator=(const ReservedRange&) = delete;
    void* data() const { return data_; }

private:
    std::size_t bytes_;
    void* data_ = nullptr;
};

/// A fresh temporary folder that becomes the working directory until destruction.
class ScratchDir {
public:
    explicit ScratchDir(bool enter = true) {
        std::random_device rd;
        path_ =
            std::filesystem::temp_directory_path() / ("zuno_test_" + std::to_string(rd()) + "_" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
        if (enter) {
            old_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
            entered_ = true;
        }
    }
    ~ScratchDir() {
        units::reset();
        if (entered_) std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    /// Creates the four output folders of a working folder.
    void make_output_folders() const {
        for (const char* d : {"REPORT", "STATIC", "DYNAMIC", "WORK"}) std::filesystem::create_directories(path_ / d);
    }

private:
    std::filesystem::path path_;
    std::filesystem::path old_;
    bool entered_ = false;
};

/// Writes `content` to `path`, creating parent folders.
inline void write_file(const std::filesystem::path& path, const std::string& content) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    f << content;
}

/// A folder standing for "/" with the given files (path below the root,
/// text): the system files a routine reads below a root of its own.
class FakeSystem {
public:
    explicit FakeSystem(const std::map<std::string, std::string>& files) : dir_(false) {
        for (const auto& [path, text] : files) write_file(dir_.path() / path, text);
    }
    std::string root() const { return dir_.path().string(); }

private:
    ScratchDir dir_;
};

/// The NODES.dat of `count` equally spaced nodes of kinematics `kind` (as
/// "TE   0") from y = 0 to y = `length` on the line x = 0, z = `z`.
inline std::string line_nodes(int count, double length, double z, const std::string& kind) {
    std::ostringstream s;
    s.precision(15);
    s << count << "\nID      X       Y       Z   KIN  ORDER\n";
    for (int k = 0; k < count; ++k)
        s << k + 1 << "  0.0  " << length * k / (count - 1) << "  " << z << "  " << kind << "\n";
    return s.str();
}

/// The VERSORS.dat of one versor, "x y z".
inline std::string versor(const std::string& components) {
    return "1\nKEYWORD ID X Y Z\nVERSOR 1 " + components + "\n";
}

/// The figure after `key` ("VmSize:" in kB, "Threads:") in the test
/// process's /proc/self/status; -1 when there is none.
inline double self_status_figure(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    double value = -1.0;
    while (status >> word)
        if (word == key && status >> value) return value;
    return -1.0;
}

/// Whole content of a file ("" when missing).
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

/// Lines of a file, without line ends.
inline std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::ifstream f(path);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(f, l)) lines.push_back(l);
    return lines;
}

/// Console text with the seconds of every loop-progress line (the
/// 10-character field after "ELAPSED (s)") replaced by "*", so that the rest
/// compares byte for byte.
inline std::string without_elapsed(std::string text) {
    const std::string key = "ELAPSED (s)";
    for (std::size_t p = text.find(key); p != std::string::npos; p = text.find(key, p + 1))
        text.replace(p + key.size(), std::min<std::size_t>(10, text.size() - p - key.size()), "*");
    return text;
}

/// A Python interpreter that has meshio and numpy (the independent reader of
/// the result meshes), or "" when there is none.
inline const std::string& meshio_python() {
    static const std::string found = [] {
        for (const char* py : {"python3", "/usr/bin/python3"}) {
            const std::string cmd = std::string(py) + " -c \"import meshio, numpy\" >/dev/null 2>&1";
            if (std::system(cmd.c_str()) == 0) return std::string(py);
        }
        return std::string();
    }();
    return found;
}

/// Redirects the console into a string for the capture's lifetime.
class ConsoleCapture {
public:
    ConsoleCapture() { console::redirect(&ss_); }
    ~ConsoleCapture() { console::redirect(nullptr); }
    std::string text() const { return ss_.str(); }

private:
    std::ostringstream ss_;
};

} // namespace zuno::test
