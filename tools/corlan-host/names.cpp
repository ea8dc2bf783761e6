/*
 * Reads an INI-style names file into a two-level map from section to lower-case "<slot>.<channel>"
 * key to a cleaned display name. The section is empty for a plain [names] header; otherwise it is
 * the text after "names" in the header. Load strips comments and surrounding blanks from each line
 * and tracks whether the current header opens a names section. It stores key=value lines only
 * inside such a section, and a later duplicate key overwrites an earlier one. Card then gathers
 * one slot's entries, first from the shared section and then from the controller's own, so names
 * given for the controller win.
 */
#include "names.h"

#include <cctype>
#include <fstream>

namespace corlanhost {

namespace {

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    // A line of only blanks comes back empty, which Load then skips.
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// A comment starts at ';' or '#' at the line's start or after a blank.
std::string StripComment(const std::string& line) {
    // For example, "2.in0 = pump#1 ; spare" keeps "pump#1", because that '#' follows no blank, and
    // loses " ; spare".
    for (size_t i = 0; i < line.size(); ++i)
        if ((line[i] == ';' || line[i] == '#') && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            return line.substr(0, i);
    return line;
}

// Printable ASCII only, at most 60 characters: names end up in a terminal.
std::string Clean(const std::string& name) {
    std::string out;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f && out.size() < 60)
            out += c;
    return out;
}

} // namespace

bool Names::Load(const std::string& path, std::string& why) {
    std::ifstream in(path);
    if (!in) {
        why = "cannot read the names file " + path;
        return false;
    }
    bool inNames = false;
    std::string section;
    for (std::string line; std::getline(in, line);) {
        line = Trim(StripComment(line));
        if (line.empty()) continue;
        if (line.front() == '[') {
            std::string head = Trim(
                line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1));
            // Only the first word is compared, so "[namesX]" does not open a names section.
            std::string word = Lower(head.substr(0, head.find_first_of(" \t")));
            inNames = word == "names";
            // The controller part keeps its case. Any other header turns inNames off, so the lines
            // under it are ignored.
            section = inNames && head.size() > 5 ? Trim(head.substr(5)) : "";
            continue;
        }
        size_t eq = line.find('=');
        // Lines before any header and lines without '=' are skipped.
        if (!inNames || eq == std::string::npos) continue;
        std::string key = Lower(Trim(line.substr(0, eq)));
        std::string name = Clean(Trim(line.substr(eq + 1)));
        // The key is lower-cased but the name keeps its case; an entry with an empty key or name
        // is dropped.
        if (!key.empty() && !name.empty()) Entries[section][key] = name;
    }
    return true;
}

std::map<std::string, std::string> Names::Card(const std::string& controller, long long slot) const {
    std::map<std::string, std::string> out;
    // The trailing dot keeps slot 2 from matching keys of slot 12 or 20, because the test below is
    // a starts-with test.
    const std::string prefix = std::to_string(slot) + ".";
    // The shared section is read first so that the controller's own section overwrites any channel
    // both sections name.
    for (const std::string& section : {std::string(), controller}) {
        auto s = Entries.find(section);
        if (s == Entries.end()) continue;
        for (const auto& [key, name] : s->second)
            if (key.rfind(prefix, 0) == 0) out[key.substr(prefix.size())] = name;
    }
    return out;
}

} // namespace corlanhost
