/*
 * Turns a station snapshot into terminal text. Each controller gets a status line, an optional
 * silence explanation and receive problems, then one row per card. Row lays out the card's decoded
 * groups followed by the overdue, checksum and problem flags the snapshot carries, and Num prints
 * null as "?". Fields read with get<> must be present with the expected type, or nlohmann::json
 * throws.
 */
#include "table.h"

#include <cstdio>

namespace corlanhost {

using nlohmann::json;

namespace {

std::string Num(const json& v) {
    if (v.is_null()) return "?";
    if (v.is_number_float()) {
        char buf[32];
        // Floats are printed with three decimals, so 2.5 shows as "2.500"; other values go through
        // dump unchanged.
        snprintf(buf, sizeof buf, "%.3f", v.get<double>());
        return buf;
    }
    return v.dump();
}

// Channel 0 first, '#' on, '.' off, a blank between bytes.
std::string Lamps(const json& group) {
    int bits = group["bits"].get<int>();
    std::string s;
    for (int b = 0; b < bits; ++b) {
        // A blank precedes bits 8, 16 and so on. For 16 bits and value 261 the text is "#.#.....
        // #.......".
        if (b && b % 8 == 0) s += ' ';
        // A null value shows every bit of the group as '?'.
        if (group["value"].is_null())
            s += '?';
        else
            s += (group["value"].get<long long>() >> b) & 1 ? '#' : '.';
    }
    return s;
}

std::string Row(const json& card) {
    std::string row;
    if (card.contains("lamps"))
        for (const json& g : card["lamps"])
            row += " " + g["name"].get<std::string>() + " " + Lamps(g);
    if (card.contains("motors"))
        for (const json& m : card["motors"]) {
            row += " M" + Num(m["ch"]) + "=" + Num(m["cnt"]) + "/" + Num(m["ocnt"]);
            // value() defaults to false, so the star appears only when the motor entry carries a
            // true "moving" field.
            if (m.value("moving", false)) row += "*";
        }
    if (card.contains("cylinders"))
        for (const json& c : card["cylinders"])
            row += " DG" + Num(c["ch"]) + "=" + c["text"].get<std::string>() + "(" + Num(c["state"]) + ")";
    if (card.contains("encoders"))
        for (const json& e : card["encoders"])
            row += " E" + Num(e["ch"]) + "=" + Num(e["angle"]);
    if (card.contains("analog"))
        for (const json& a : card["analog"])
            row += " A" + Num(a["ch"]) + "=" + Num(a["volts"]) + "V(" +
                   (a["raw"].is_null() ? "?" : a["raw"].get<std::string>()) + ")";
    if (card.contains("links")) {
        std::string set;
        const json& links = card["links"];
        for (size_t k = 0; k < links.size(); ++k)
            if (!links[k].is_number() || links[k].get<int>() != 0)
                set += " D" + std::to_string(k) + "=" + Num(links[k]);
        row += set.empty() ? " links all 0" : " links" + set;
    }
    if (card["overdue"].get<bool>()) row += "  OVERDUE";
    if (!card["checksumOk"].get<bool>()) row += "  BAD-CHECKSUM";
    if (!card["problems"].empty()) {
        row += "  problems:";
        for (const json& p : card["problems"])
            row += " [" + p.get<std::string>() + "]";
    }
    return row;
}

} // namespace

std::string RenderTable(const json& snapshot) {
    std::string out;
    char line[256];
    for (const json& c : snapshot["controllers"]) {
        char ago[32];
        // ago is filled only when heard is a number, and it is read only in that same case.
        if (!c["heard"].is_null()) snprintf(ago, sizeof ago, "%.1f s ago", c["heard"].get<double>());
        std::string heard = c["heard"].is_null() ? "never" : ago;
        // snprintf cuts anything beyond the 256-byte line buffer.
        snprintf(line, sizeof line, "controller %s  %s  (last heard %s)\n",
                 c["name"].get<std::string>().c_str(), c["online"].get<bool>() ? "online" : "OFFLINE",
                 heard.c_str());
        out += line;
        if (c.contains("silence") && c["silence"].is_object()) {
            out += "  " + c["silence"]["text"].get<std::string>() + "; likely causes:\n";
            for (const json& cause : c["silence"]["causes"])
                out += "    - " + cause.get<std::string>() + "\n";
        }
        if (!c["problems"].empty()) {
            out += "  received:";
            // Counts per kind, for example " Truncated 2;", followed by the recent raw lines.
            for (auto& [kind, count] : c["problems"].items())
                out += " " + kind + " " + count.dump() + ";";
            out += "\n";
            for (const json& r : c["recent"])
                out += "    " + r.get<std::string>() + "\n";
        }
        out += "  SLOT TYPE         AGE\n";
        for (const json& card : c["cards"]) {
            std::string type = card["type"].get<std::string>();
            if (type.empty()) type = "?";
            // The slot is right-aligned in four columns and the type is cut to 12 characters, so
            // that the AGE column lines up.
            snprintf(line, sizeof line, "  %4s %-12s %5.1fs", Num(card["slot"]).c_str(),
                     type.substr(0, 12).c_str(), card["age"].get<double>());
            out += line + Row(card) + "\n";
            if (card.contains("names") && !card["names"].empty()) {
                std::string names;
                for (auto& [channel, name] : card["names"].items())
                    names += (names.empty() ? "" : "; ") + channel + " " + name.get<std::string>();
                // The indent places the names under the data that follows the slot, type and age
                // columns.
                out += "                          names: " + names + "\n";
            }
        }
    }
    return out;
}

} // namespace corlanhost
