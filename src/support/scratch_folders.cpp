// The scratch folders of a run (the out-of-core factor files): registered
// while the run makes them, removed with everything in them when the run is
// interrupted or the process ends.
#include "support/interruption.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace zuno::interruption {

namespace {

/// The registered folders, shared by the registering threads and the
/// watcher. Allocated once and never freed: the watcher may still use it
/// while the process exits.
struct Registry {
    std::mutex lock;
    std::vector<std::string> folders;
    bool closed = false; // an interruption is being handled: no new folders
};

void at_exit();

Registry& registry() {
    static Registry* const r = [] {
        std::atexit(at_exit); // the registered folders go at a normal exit too
        return new Registry;
    }();
    return *r;
}

/// Removes `path` with everything in it. A file that a library creates
/// meanwhile keeps the folder for another pass; once the folder itself is
/// gone, nothing can be created in it any more.
void remove_tree(const std::string& path) {
    namespace fs = std::filesystem;
    for (int pass = 0; pass < 200; ++pass) {
        std::error_code ec;
        fs::remove_all(path, ec);
        if (!fs::exists(fs::symlink_status(path, ec))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void at_exit() {
    // A run that ends while an interruption is handled waits for the watcher.
    wait_if_interrupted();
    detail::close_scratch_folders();
}

} // namespace

void detail::open_scratch_folders() { registry(); }

std::vector<std::string> detail::close_scratch_folders() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.closed = true;
    std::vector<std::string> removed = std::move(r.folders);
    r.folders.clear();
    for (const std::string& f : removed) remove_tree(f);
    return removed;
}

bool add_scratch_folder(const std::string& path) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.closed) return false;
    r.folders.push_back(path);
    return true;
}

void remove_scratch_folder(const std::string& path) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto it = r.folders.begin(); it != r.folders.end(); ++it)
        if (*it == path) {
            r.folders.erase(it);
            break;
        }
    remove_tree(path);
}

} // namespace zuno::interruption
