// Trends: every value a card report carries as a number, as named series, and
// the history of one card's series over the last minutes, which the page plots
// and downloads and which --record writes out.
#pragma once
#include <nlohmann/json.hpp>

#include <deque>
#include <string>
#include <vector>

namespace corlanhost {

struct SeriesValue {
    std::string name; // "in3", "out4", "M0.cnt", "DG1.state", "E0", "A2", "A2.raw", "D5"
    double value;     // NaN when the report lacked it or it was no number
    bool bit;         // 0/1 values, drawn as steps
};

// The series of one card view (DecodeReport), in a fixed order per card type.
std::vector<SeriesValue> CardSeries(const nlohmann::json& view);

// A card's history: the series names fixed by its first report, and one sample
// per report, oldest first, no older than keep seconds and at most max.
class CardTrend {
  public:
    explicit CardTrend(double keepSeconds = 900, size_t maxSamples = 20000)
        : Keep(keepSeconds * 1000), Max(maxSamples) {}
    // at: milliseconds since the epoch. A card whose series changed (another
    // card model in the slot) starts a new history.
    void Add(double at, const std::vector<SeriesValue>& values);
    // {names, bits, t: [ms...], series: {name: [value or null ...]}} for the
    // samples from..to (ms), only the names asked for (all when empty).
    nlohmann::json Range(double from, double to, const std::vector<std::string>& only) const;
    // The same as CSV: a header "time,unix_ms,<names>" and one line per sample,
    // time as local "YYYY-MM-DD HH:MM:SS.mmm", empty fields for missing values.
    std::string Csv(double from, double to, const std::vector<std::string>& only) const;
    size_t Size() const { return Samples.size(); }

  private:
    struct Sample {
        double at;
        std::vector<double> values;
    };
    std::vector<size_t> Columns(const std::vector<std::string>& only) const;
    double Keep;
    size_t Max;
    std::vector<std::string> Names;
    std::vector<bool> Bits;
    std::deque<Sample> Samples;
};

// A series value as JSON: null when missing, an integer when it is one.
nlohmann::json SeriesJson(double v);

// Local time of an epoch millisecond count, "YYYY-MM-DD HH:MM:SS.mmm".
std::string LocalTime(double ms);

} // namespace corlanhost
