/*
 * Recorder owns one FILE opened for appending and writes each report as one JSON line, flushed at
 * once. Write returns true without writing while no file is open. After a failed write it closes
 * the file, so every later Write also returns true and writes nothing.
 */
#include "record.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace corlanhost {

using nlohmann::json;

Recorder::~Recorder() {
    if (File) fclose(File);
}

bool Recorder::Open(const std::string& path, std::string& why) {
    File = fopen(path.c_str(), "a");
    if (!File) why = "cannot write the record file " + path + ": " + strerror(errno);
    return File != nullptr;
}

bool Recorder::Write(double at, const std::string& controller, const json& view, bool checksumOk,
                     const std::vector<SeriesValue>& values, const std::string& body, std::string& why) {
    // Returning true here lets callers call Write without checking IsOpen first.
    if (!File) return true;
    // In the card's own order: in0, in1, ... rather than sorted by name.
    nlohmann::ordered_json v = nlohmann::ordered_json::object();
    for (const SeriesValue& s : values)
        v[s.name] = SeriesJson(s.value);
    nlohmann::ordered_json line = {
        {"time", LocalTime(at)}, {"ms", std::llround(at)},       {"controller", controller},
        {"slot", view["slot"]},  {"type", view["type"]},         {"checksumOk", checksumOk},
        {"values", v},           {"problems", view["problems"]}, {"body", body}};
    // Replacement instead of an exception for bytes that are no UTF-8.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    // A short write and a failed flush both count as failure; errno comes from whichever call
    // failed.
    if (fwrite(text.data(), 1, text.size(), File) == text.size() && fflush(File) == 0) return true;
    why = std::string("the record file cannot be written: ") + strerror(errno);
    fclose(File);
    File = nullptr;
    return false;
}

} // namespace corlanhost
