/*
 * Flattens a card view into a named list of numbers and keeps a rolling history of them per card
 * for plots and CSV export. CardSeries walks the view's groups in a fixed order and names each
 * channel, for example "in3", "M0.cnt" or "A1.raw". It stores NaN for a missing value and flags
 * single-bit series. CardTrend::Add stores one sample per call, resets the history when the name
 * list changes, and trims it by count and age. Range and Csv select columns by name and by time
 * window, and SeriesJson and Number turn NaN back into null or an empty cell.
 */
#include "trend.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace corlanhost {

using nlohmann::json;

namespace {

double Num(const json& v) {
    // Null, strings and any other non-number become NaN.
    return v.is_number() ? v.get<double>() : NAN;
}

std::string Number(double v) {
    if (std::isnan(v)) return "";
    char buf[32];
    // Whole numbers below 1e15 are printed without an exponent, so 1772359445123 stays intact;
    // other values get six significant digits, so 0.123456789 becomes "0.123457".
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        snprintf(buf, sizeof buf, "%.0f", v);
    else
        snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

} // namespace

std::vector<SeriesValue> CardSeries(const json& view) {
    std::vector<SeriesValue> out;
    // Every value is stored as a double, with bit marking a 0/1 series.
    auto add = [&](const std::string& name, const json& v, bool bit) { out.push_back({name, Num(v), bit}); };
    if (view.contains("lamps"))
        for (const json& g : view["lamps"]) {
            std::string name = g["name"].get<std::string>();
            int bits = g["bits"].get<int>();
            for (int b = 0; b < bits; ++b)
                add(name + std::to_string(b),
                    g["value"].is_null() ? json() : json((g["value"].get<long long>() >> b) & 1), true);
        }
    if (view.contains("motors"))
        for (const json& m : view["motors"]) {
            std::string k = "M" + m["ch"].dump();
            add(k + ".cnt", m["cnt"], false);
            add(k + ".ocnt", m["ocnt"], false);
        }
    if (view.contains("cylinders"))
        for (const json& c : view["cylinders"]) {
            std::string k = "DG" + c["ch"].dump();
            add(k + ".state", c["state"], false);
            for (const char* bit : {"alarm", "inp", "area", "busy", "svre", "seton"})
                add(k + "." + bit, c[bit], true);
        }
    if (view.contains("encoders"))
        for (const json& e : view["encoders"])
            add("E" + e["ch"].dump(), e["angle"], false);
    if (view.contains("analog"))
        for (const json& a : view["analog"]) {
            std::string k = "A" + a["ch"].dump();
            add(k, a["volts"], false);
            json raw;
            // The raw text is read as hex, so "01FF" becomes 511; anything other than a string
            // stays null, which becomes NaN.
            if (a["raw"].is_string()) raw = strtoll(a["raw"].get<std::string>().c_str(), nullptr, 16);
            add(k + ".raw", raw, false);
        }
    if (view.contains("links"))
        for (size_t k = 0; k < view["links"].size(); ++k)
            add("D" + std::to_string(k), view["links"][k], false);
    return out;
}

void CardTrend::Add(double at, const std::vector<SeriesValue>& values) {
    // The history is kept only when the same names arrive in the same order. Any other list drops
    // all samples, since the stored columns would no longer line up.
    bool same = values.size() == Names.size();
    for (size_t i = 0; same && i < values.size(); ++i)
        same = values[i].name == Names[i];
    if (!same) {
        Samples.clear();
        Names.clear();
        Bits.clear();
        for (const SeriesValue& v : values) {
            Names.push_back(v.name);
            Bits.push_back(v.bit);
        }
    }
    Sample s{at, {}};
    for (const SeriesValue& v : values)
        s.values.push_back(v.value);
    Samples.push_back(std::move(s));
    // The oldest samples are dropped while there are more than Max or while the oldest is older
    // than Keep before the newest time; removal stops at the first sample within both limits.
    while (!Samples.empty() && (Samples.size() > Max || Samples.front().at < at - Keep))
        Samples.pop_front();
}

std::vector<size_t> CardTrend::Columns(const std::vector<std::string>& only) const {
    std::vector<size_t> cols;
    for (size_t i = 0; i < Names.size(); ++i) {
        // An empty filter selects every column. Filter names that match no column are ignored, and
        // the columns keep their stored order.
        bool wanted = only.empty();
        for (const std::string& o : only)
            wanted = wanted || o == Names[i];
        if (wanted) cols.push_back(i);
    }
    return cols;
}

json CardTrend::Range(double from, double to, const std::vector<std::string>& only) const {
    std::vector<size_t> cols = Columns(only);
    json names = json::array(), bits = json::array(), t = json::array(), series = json::object();
    for (size_t c : cols) {
        names.push_back(Names[c]);
        bits.push_back(static_cast<bool>(Bits[c]));
        series[Names[c]] = json::array();
    }
    for (const Sample& s : Samples) {
        // Both ends of the time window are inclusive.
        if (s.at < from || s.at > to) continue;
        t.push_back(s.at);
        for (size_t c : cols)
            series[Names[c]].push_back(SeriesJson(s.values[c]));
    }
    return {{"names", names}, {"bits", bits}, {"t", t}, {"series", series}};
}

std::string CardTrend::Csv(double from, double to, const std::vector<std::string>& only) const {
    std::vector<size_t> cols = Columns(only);
    std::string out = "time,unix_ms";
    for (size_t c : cols)
        out += "," + Names[c];
    out += "\n";
    for (const Sample& s : Samples) {
        if (s.at < from || s.at > to) continue;
        // Each row gives the local time text first, then the same instant in milliseconds.
        out += LocalTime(s.at) + "," + Number(s.at);
        for (size_t c : cols)
            out += "," + Number(s.values[c]);
        out += "\n";
    }
    return out;
}

json SeriesJson(double v) {
    if (std::isnan(v)) return nullptr;
    // Whole values below 9e15 become JSON integers, so 5.0 shows as 5. Doubles below 2^53, which
    // is about 9.007e15, represent integers exactly.
    if (v == std::floor(v) && std::fabs(v) < 9e15) return static_cast<long long>(v);
    return v;
}

std::string LocalTime(double ms) {
    // floor keeps the seconds right for any ms; 1500.7 gives sec 1 and milli 500, with the
    // fraction truncated.
    time_t sec = static_cast<time_t>(std::floor(ms / 1000));
    int milli = static_cast<int>(ms - static_cast<double>(sec) * 1000);
    tm parts{};
    localtime_r(&sec, &parts);
    char buf[48];
    size_t n = strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &parts);
    // The milliseconds are written straight after the n characters that strftime wrote.
    snprintf(buf + n, sizeof buf - n, ".%03d", milli);
    return buf;
}

} // namespace corlanhost
