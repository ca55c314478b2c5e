// Every relative link of the README and of the manual (docs/*.md) leads
// somewhere: its file exists in the source tree, and its anchor, where it has
// one, is a heading of that file as a Markdown renderer names it (lower case,
// punctuation dropped, blanks made hyphens, a repeated heading numbered).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "test_util.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::read_lines;

/// The anchor a heading's text gets: letters and digits in lower case,
/// hyphens and underscores kept, blanks turned into hyphens, the rest dropped.
std::string anchor_of(const std::string& heading) {
    std::string a;
    for (char c : heading) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0) a += static_cast<char>(std::tolower(u));
        else if (c == '-' || c == '_') a += c;
        else if (c == ' ') a += '-';
        else if (u >= 0x80) a += c; // letters beyond ASCII stay as they are
    }
    return a;
}

/// The lines of a Markdown file outside its fenced code blocks, each with its
/// line number.
std::vector<std::pair<int, std::string>> prose_lines(const fs::path& file) {
    std::vector<std::pair<int, std::string>> out;
    bool fenced = false;
    int number = 0;
    for (const std::string& l : read_lines(file)) {
        ++number;
        if (l.rfind("```", 0) == 0) {
            fenced = !fenced;
            continue;
        }
        if (!fenced) out.emplace_back(number, l);
    }
    return out;
}

/// The anchors of the headings of a Markdown file; a heading met again gets
/// "-1", "-2" ... after its anchor.
std::set<std::string> anchors(const fs::path& file) {
    std::set<std::string> found;
    std::map<std::string, int> seen;
    for (const auto& numbered : prose_lines(file)) {
        const std::string& l = numbered.second;
        std::size_t level = 0;
        while (level < l.size() && l[level] == '#') ++level;
        if (level == 0 || level > 6 || level >= l.size() || l[level] != ' ') continue;
        const std::string a = anchor_of(l.substr(level + 1));
        const int n = seen[a]++;
        found.insert(n == 0 ? a : a + "-" + std::to_string(n));
    }
    return found;
}

/// The targets of the inline links "[text](target)" of a line, code spans left out.
std::vector<std::string> link_targets(const std::string& line) {
    std::vector<std::string> targets;
    bool code = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '`') code = !code;
        if (code || line[i] != ']' || i + 1 >= line.size() || line[i + 1] != '(') continue;
        const std::size_t close = line.find(')', i + 2);
        if (close == std::string::npos) break;
        targets.push_back(line.substr(i + 2, close - i - 2));
        i = close;
    }
    return targets;
}

TEST(ManualLinks, EveryRelativeLinkOfTheReadmeAndTheManualResolves) {
    const fs::path root = fs::weakly_canonical(fs::path(ZUNO_TEST_DIR) / "..");
    std::vector<fs::path> pages = {root / "README.md"};
    for (const auto& e : fs::directory_iterator(root / "docs"))
        if (e.path().extension() == ".md") pages.push_back(e.path());
    ASSERT_GE(pages.size(), 7u);
    std::map<fs::path, std::set<std::string>> headings;
    int links = 0;
    for (const fs::path& page : pages) {
        for (const auto& [number, line] : prose_lines(page)) {
            for (const std::string& target : link_targets(line)) {
                if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 ||
                    target.rfind("mailto:", 0) == 0)
                    continue;
                ++links;
                const std::size_t hash = target.find('#');
                const std::string file = target.substr(0, hash);
                const fs::path to = file.empty() ? page : fs::weakly_canonical(page.parent_path() / file);
                const std::string where =
                    page.filename().string() + " (line " + std::to_string(number) + "): " + target;
                if (!fs::exists(to)) {
                    ADD_FAILURE() << where << ": no such file";
                    continue;
                }
                if (hash == std::string::npos) continue;
                if (!headings.count(to)) headings[to] = anchors(to);
                EXPECT_TRUE(headings[to].count(target.substr(hash + 1))) << where << ": no such heading";
            }
        }
    }
    EXPECT_GT(links, 100);
}

TEST(ManualLinks, HeadingsGetTheAnchorsARendererGivesThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"Aeroelastic eigenvalues (`DYNAMIC/AERO_EIGENVALUES.dat`)",
         "aeroelastic-eigenvalues-dynamicaero_eigenvaluesdat"},
        {"One run at a time: `zuno.lock`", "one-run-at-a-time-zunolock"},
        {"Axial rotors: 107, 117, 165", "axial-rotors-107-117-165"},
        {"4. A torque about the axis of a cantilever", "4-a-torque-about-the-axis-of-a-cantilever"},
    };
    for (const auto& [heading, anchor] : cases) EXPECT_EQ(anchor_of(heading), anchor) << heading;
}

} // namespace
