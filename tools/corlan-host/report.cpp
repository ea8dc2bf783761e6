/*
 * Splits a received datagram into frames, checks each frame's shape and checksum, and decodes a
 * status report body into a JSON card view. SplitDatagram scans for '{', emits non-blank text
 * outside frames as Garbage, and hands each candidate to CutFrame. CutFrame separates type, body
 * and checksum and compares the checksum with SndCheckSum. DecodeReport looks up the card type in
 * the Models table and reads the keys of each group the model has through a Reader. The Reader
 * records every missing or malformed value as a problem and returns null instead of failing.
 * Finish then makes the type and the problems printable.
 */
#include "report.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "frame.h"

namespace corlanhost {

using nlohmann::json;

namespace {

Frame CutFrame(const std::string& text) {
    Frame f;
    f.text = text;
    // text is "{" ... "}#" or "{" ... without its end
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "}#") != 0) {
        // "{CMD_HARD:a=1" whose end never arrived is Truncated, and "{x#" with '#' but no '}'
        // before it is Malformed.
        f.kind = text.back() == '#' ? Frame::Malformed : Frame::Truncated;
        return f;
    }
    // Drops the leading '{' and the trailing "}#".
    std::string inner = text.substr(1, text.size() - 3);
    // The first ':' ends the type and the last ':' starts the checksum, so the body may itself
    // contain ':'; a frame with only one ':' is Malformed.
    size_t first = inner.find(':');
    size_t last = inner.rfind(':');
    if (first == std::string::npos || first == last) {
        f.kind = Frame::Malformed;
        return f;
    }
    f.type = inner.substr(0, first);
    f.body = inner.substr(first + 1, last - first - 1);
    std::string sum = inner.substr(last + 1);
    // At most five digits are allowed before stoul runs, so stoul cannot overflow; "65536" is
    // refused and "00012" is read as 12.
    if (sum.empty() || sum.size() > 5 || sum.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(sum) > 65535) {
        f.kind = Frame::Malformed;
        return f;
    }
    f.sum = static_cast<unsigned>(std::stoul(sum));
    // The length is capped at 32767 so that it fits the short argument.
    size_t len = f.body.size() > 32767 ? 32767 : f.body.size();
    f.kind = SndCheckSum(f.body.c_str(), static_cast<short>(len)) == f.sum ? Frame::Ok : Frame::BadChecksum;
    return f;
}

// Value of a key by the controller's own key rules; false when missing.
bool Key(const std::string& body, const std::string& key, std::string& value) {
    // The buffer is sized to the whole body plus a terminator, so any value taken from the body
    // fits.
    std::vector<char> buf(body.size() + 1);
    // A negative return means the key is absent.
    if (FindKey(body.c_str(), key.c_str(), buf.data(), buf.size()) < 0) return false;
    value = buf.data();
    return true;
}

// Reads keys of one body and notes every key that is missing or no number.
class Reader {
  public:
    Reader(const std::string& body, json& problems) : Body(body), Problems(problems) {}

    json Int(const std::string& key, int base = 10) {
        std::string text;
        if (!Key(Body, key, text)) {
            Problems.push_back("missing " + key);
            return nullptr;
        }
        char* end = nullptr;
        // errno is reset so that ERANGE can only come from this strtoll.
        errno = 0;
        long long v = strtoll(text.c_str(), &end, base);
        // Empty text and trailing characters are refused; "12a" becomes the problem "bad X=12a",
        // with the value cut to 40 characters.
        if (text.empty() || *end != '\0' || errno == ERANGE) {
            Problems.push_back("bad " + key + "=" + text.substr(0, 40));
            return nullptr;
        }
        return v;
    }
    json Real(const std::string& key) {
        std::string text;
        if (!Key(Body, key, text)) {
            Problems.push_back("missing " + key);
            return nullptr;
        }
        char* end = nullptr;
        double v = strtod(text.c_str(), &end);
        // v != v holds only for NaN, so a text that parses to NaN is refused.
        if (text.empty() || *end != '\0' || v != v) {
            Problems.push_back("bad " + key + "=" + text.substr(0, 40));
            return nullptr;
        }
        return v;
    }
    // A byte register: a number 0..255, else a problem and null.
    json Byte(const std::string& key) {
        json v = Int(key);
        if (v.is_null()) return v;
        // For example, IOL8=300 becomes the problem "bad IOL8=300" and a null value.
        if (v.get<long long>() < 0 || v.get<long long>() > 255) {
            Problems.push_back("bad " + key + "=" + v.dump());
            return nullptr;
        }
        return v;
    }

  private:
    // Both members are references, so a Reader must not outlive the body or the problem array it
    // was given.
    const std::string& Body;
    json& Problems;
};

struct LampGroup {
    const char* name;
    std::vector<const char*> keys; // 8 channels each, channel 0 first
    bool out;
};

// The initializers in Models fill these counts positionally, in the order motors, cylinders,
// encoders, analog, links; {"Vekt_NET", {}, 0, 0, 0, 0, 256} means 256 links.
struct Model {
    const char* type;
    std::vector<LampGroup> lamps;
    int motors = 0;
    int cylinders = 0;
    int encoders = 0;
    int analog = 0;
    int links = 0;
};

// The table is a function-local static, built on the first call and shared afterwards.
const std::vector<Model>& Models() {
    static const std::vector<Model> models = {
        {"Vekt_CPU", {{"in", {"IOL8", "IOM8"}, false}, {"out", {"OL8", "OM8"}, true}}},
        {"Vekt_IOS", {{"in", {"IOL8", "IOM8"}, false}, {"out", {"OL8", "OM8", "OH8"}, true}}},
        {"Vekt_STMTR", {{"io", {"IOL8", "IOM8"}, true}}, 8},
        {"Vekt_ASDA", {{"io", {"IOL8", "IOM8"}, true}}, 4},
        {"Vekt_CYMSTR", {}, 0, 3},
        {"Vekt_ABSENC", {}, 0, 0, 4},
        {"Plov_DPHIO", {}, 0, 0, 0, 8},
        {"Vekt_NET", {}, 0, 0, 0, 0, 256},
    };
    return models;
}

// Report texts reach a terminal and a JSON encoder: printable ASCII only.
} // namespace

// Bytes below 0x20 and above 0x7e, DEL included, become '?'.
std::string Printable(std::string text) {
    for (char& ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7e) ch = '?';
    return text;
}

namespace {

// Every problem must be a string and card["type"] must already hold a string, which DecodeReport
// always sets.
json Finish(json& card, const json& problems) {
    card["type"] = Printable(card["type"].get<std::string>());
    json clean = json::array();
    for (const json& p : problems)
        clean.push_back(Printable(p.get<std::string>()));
    card["problems"] = clean;
    return card;
}

} // namespace

std::vector<Frame> SplitDatagram(const std::string& data) {
    std::vector<Frame> frames;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t open = data.find('{', pos);
        // The text from pos up to the next '{', or to the end of the data.
        std::string before = data.substr(pos, open == std::string::npos ? std::string::npos : open - pos);
        if (before.find_first_not_of(" \t\r\n", 0) != std::string::npos) {
            Frame g;
            g.text = before;
            frames.push_back(g);
        }
        if (open == std::string::npos) break;
        // A frame ends at the first "#"; a "{" before it means this one was cut short.
        size_t end = data.find_first_of("{#", open + 1);
        if (end == std::string::npos || data[end] == '{') {
            size_t stop = end == std::string::npos ? data.size() : end;
            frames.push_back(CutFrame(data.substr(open, stop - open)));
            pos = stop;
            continue;
        }
        // The frame text includes its closing '#'.
        frames.push_back(CutFrame(data.substr(open, end + 1 - open)));
        pos = end + 1;
    }
    return frames;
}

const char* CylinderText(int state) {
    // The alarm bit wins over all the others. 0x00 gives "moving", 0x10 gives "in-position" and
    // 0x50 gives "no-position".
    if (state & 0x80) return "alarm";
    // Bit 0: a command is being carried out; bit 4 (low-active) clear: the actuator moves.
    if ((state & 0x01) || !(state & 0x10)) return "moving";
    if (!(state & 0x40)) return "in-position";
    return "no-position";
}

json DecodeReport(const std::string& body) {
    json card;
    json problems = json::array();
    Reader r(body, problems);
    std::string type;
    // A missing Type is noted, but typeId and slot are still read.
    if (!Key(body, "Type", type)) problems.push_back("missing Type");
    card["type"] = type;
    card["typeId"] = r.Int("TypeID");
    card["slot"] = r.Int("SlotID");
    const Model* model = nullptr;
    for (const Model& m : Models())
        if (type == m.type) model = &m;
    card["known"] = model != nullptr;
    if (!model) {
        // An empty type adds only "missing Type", not an unknown-type problem.
        if (!type.empty()) problems.push_back("unknown card type " + type.substr(0, 40));
        return Finish(card, problems);
    }

    if (!model->lamps.empty()) {
        json lamps = json::array();
        for (const LampGroup& group : model->lamps) {
            long long value = 0;
            bool complete = true;
            for (size_t k = 0; k < group.keys.size(); ++k) {
                json b = r.Byte(group.keys[k]);
                if (b.is_null())
                    complete = false;
                else
                    value |= b.get<long long>() << (8 * k);
            }
            lamps.push_back({{"name", group.name},
                             {"first", 0},
                             {"bits", 8 * group.keys.size()},
                             {"value", complete ? json(value) : json(nullptr)},
                             {"out", group.out}});
        }
        card["lamps"] = lamps;
    }
    if (model->motors) {
        json motors = json::array();
        for (int k = 0; k < model->motors; ++k)
            motors.push_back({{"ch", k},
                              {"cnt", r.Int("CNT" + std::to_string(k))},
                              {"ocnt", r.Int("OCNT" + std::to_string(k))}});
        card["motors"] = motors;
    }
    if (model->cylinders) {
        json cyl = json::array();
        for (int k = 0; k < model->cylinders; ++k) {
            std::string n = std::to_string(k);
            json c = {{"ch", k}};
            // Each key is read with the channel number appended, such as "ALARM0", and stored
            // lower-cased as "alarm".
            for (const char* key : {"ALARM", "INP", "AREA", "BUSY", "SVRE", "SetON"}) {
                std::string lower = key;
                for (char& ch : lower)
                    ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
                c[lower] = r.Int(key + n);
            }
            json state = r.Byte("WORKSTATE" + n);
            c["state"] = state;
            // Byte has limited state to 0..255, so get<int> is exact.
            c["text"] = state.is_null() ? "unknown" : CylinderText(state.get<int>());
            cyl.push_back(c);
        }
        card["cylinders"] = cyl;
    }
    if (model->encoders) {
        json enc = json::array();
        for (int k = 0; k < model->encoders; ++k)
            enc.push_back({{"ch", k}, {"angle", r.Int("CNT" + std::to_string(k))}});
        card["encoders"] = enc;
    }
    if (model->analog) {
        json an = json::array();
        for (int k = 0; k < model->analog; ++k) {
            std::string key = "CNT" + std::to_string(k);
            // The base-16 parse only validates the value; the stored raw field is the original
            // text, fetched again by Key.
            json raw = r.Int(key, 16);
            std::string text;
            an.push_back({{"ch", k},
                          {"raw", raw.is_null() ? json(nullptr) : json(Key(body, key, text) ? text : "")},
                          {"volts", r.Real("A" + std::to_string(k))}});
        }
        card["analog"] = an;
    }
    if (model->links) {
        json links = json::array();
        for (int k = 0; k < model->links; ++k)
            links.push_back(r.Byte("D" + std::to_string(k)));
        card["links"] = links;
    }
    return Finish(card, problems);
}

} // namespace corlanhost
