#include "support/units.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>

namespace zuno::units {
namespace {
std::map<int, std::unique_ptr<std::ofstream>>& table() {
    static std::map<int, std::unique_ptr<std::ofstream>> t;
    return t;
}
} // namespace

int open_write(int unit, const std::string& path, Status st) {
    close(unit);
    if (st == Status::Old && !std::filesystem::exists(path)) return 2;
    auto f = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
    if (!*f) return 2;
    table()[unit] = std::move(f);
    return 0;
}

void close(int unit) {
    auto& t = table();
    auto it = t.find(unit);
    if (it == t.end()) return;
    it->second->close();
    t.erase(it);
}

bool is_open(int unit) { return table().count(unit) != 0; }

std::ostream& out(int unit) {
    auto& t = table();
    auto it = t.find(unit);
    if (it != t.end()) return *it->second;
    // A unit written without an open goes to its default file in the working
    // folder: "fort." followed by the unit number.
    auto f = std::make_unique<std::ofstream>("fort." + std::to_string(unit), std::ios::out | std::ios::trunc);
    auto& ref = *f;
    t[unit] = std::move(f);
    return ref;
}

void write_line(int unit, std::string_view text) {
    std::ostream& os = out(unit);
    os << text << '\n';
}

void close_all() {
    for (auto& [u, f] : table()) f->close();
    table().clear();
}

void reset() { close_all(); }

} // namespace zuno::units

namespace zuno::console {
namespace {
std::ostream* g_out = nullptr;
bool g_pending = false;
std::ostream& os() { return g_out ? *g_out : std::cout; }
std::istream* g_in = nullptr;
} // namespace

void put(std::string_view text) {
    os() << text;
    g_pending = true;
}

void line(std::string_view text) {
    os() << text << '\n';
    g_pending = false;
}

void end_pending_or_blank() {
    os() << '\n';
    g_pending = false;
}

bool pending() { return g_pending; }

void redirect(std::ostream* s) {
    flush();
    g_out = s;
    g_pending = false;
}

void flush() { os().flush(); }

bool read_line(std::string& text) {
    flush();
    return static_cast<bool>(std::getline(g_in ? *g_in : std::cin, text));
}

void redirect_input(std::istream* is) { g_in = is; }

} // namespace zuno::console
