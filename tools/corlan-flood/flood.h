// Hostile traffic for the controller's UDP port: random bytes, malformed
// frames, datagrams of the largest size, every command with valid and with
// wild values, and frames split over several datagrams. One card slot is
// never named by a command, so that a probe command on it shows whether the
// controller still executes what it is sent.
#pragma once
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace flood {

constexpr size_t kLargest = 65507; // largest UDP payload over IPv4
constexpr int kProbeSlot = 7;      // the slot no command of the mix names

class Mix {
  public:
    explicit Mix(uint64_t seed, int keepSlot = kProbeSlot) : rng_(seed), keepSlot_(keepSlot) {}

    // The next datagram or datagrams to send, in order: a split frame comes
    // as several pieces that belong together.
    std::vector<std::string> Next() {
        int kind = Below(1000);
        if (kind < 350) return {RandomBytes(1 + Below(512))};
        if (kind < 550) return {Malformed()};
        if (kind < 850) return {Command()};
        if (kind < 990) return Split(Command());
        return {Largest()};
    }

    // A command frame as a host sends it, with its checksum.
    static std::string Frame(const std::string& body) {
        unsigned sum = 0;
        for (unsigned char c : body)
            sum += c;
        return "{X:" + body + ":" + std::to_string((65536 - sum % 65536) % 65536) + "}#";
    }

  private:
    int Below(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
    template <size_t N> const char* Pick(const char* const (&list)[N]) {
        return list[Below(static_cast<int>(N))];
    }

    std::string RandomBytes(size_t n) {
        std::string s(n, '\0');
        for (auto& c : s)
            c = static_cast<char>(rng_());
        return s;
    }

    // Any integer text a host could get wrong, or a plain number.
    std::string Wild() {
        static const char* const odd[] = {"",
                                          "-",
                                          "+5",
                                          " 3 ",
                                          "0x10",
                                          "1e9",
                                          "abc",
                                          "-2147483648",
                                          "2147483647",
                                          "2147483648",
                                          "-2147483649",
                                          "4294967296",
                                          "99999999999999999999999",
                                          "-99999999999999999999999",
                                          "007",
                                          "3.5"};
        if (Below(3) == 0) return Pick(odd);
        return std::to_string(static_cast<int>(rng_() % 2001) - 1000);
    }

    // Every card index of a rack, impossible ones too, never the kept slot.
    std::string Slot() {
        static const char* const odd[] = {"-1", "14", "99", "-2147483648", "abc", ""};
        if (Below(5) == 0) return Pick(odd);
        int s;
        do
            s = Below(14);
        while (s == keepSlot_);
        return std::to_string(s);
    }

    std::string Command() {
        static const char* const words[] = {"CTL_STEP", "CTL_CLRCNT", "CTL_OUT", "CTL_DG",
                                            "CTL_LINK", "ctl_out",    "NUL",     "CTL_JUMP"};
        std::string word = Pick(words);
        std::string body = "CMD=" + word + ";";
        if (word == "CTL_LINK") {
            body += "CTL_OUT=" + Wild() + ";ChIdx=" + Wild() + ";";
        } else {
            body += "SlotID=" + Slot() + ";ChIdx=" + Wild() + ";";
            if (word != "CTL_CLRCNT") body += word + "=" + Wild() + ";";
        }
        if (Below(10) == 0) body += std::string(static_cast<size_t>(Below(3000)), 'p') + ";"; // overlong body
        return Frame(body);
    }

    std::string Malformed() {
        switch (Below(10)) {
        case 0:
            return "{a:b;c"; // no end
        case 1:
            return "{nofields}#";
        case 2:
            return "####";
        case 3:
            return "}{#{";
        case 4:
            return "{X:CMD=CTL_OUT;SlotID=2;ChIdx=1;CTL_OUT=1;"; // cut short
        case 5:
            return std::string("{X:CMD=CTL_OUT;\0SlotID=2;:0}#", 29);
        case 6:
            return "{X:CMD:CTL_OUT:SlotID=2:::}#";
        case 7:
            return "{X::0}#";
        case 8:
            return "{X:" + std::string(static_cast<size_t>(Below(60000)), 'z');
        default:
            return "{" + RandomBytes(1 + Below(200)) + "#";
        }
    }

    // One frame over two to four datagrams, cut at random places.
    std::vector<std::string> Split(const std::string& frame) {
        int pieces = 2 + Below(3);
        std::vector<size_t> cuts;
        for (int i = 1; i < pieces; ++i)
            cuts.push_back(1 + static_cast<size_t>(Below(static_cast<int>(frame.size()) - 1)));
        std::sort(cuts.begin(), cuts.end());
        std::vector<std::string> out;
        size_t at = 0;
        for (size_t c : cuts) {
            if (c > at) out.push_back(frame.substr(at, c - at));
            at = c;
        }
        out.push_back(frame.substr(at));
        return out;
    }

    std::string Largest() {
        if (Below(2)) return RandomBytes(kLargest);
        // One giant frame of plausible text: longer than any frame may be.
        std::string body;
        while (body.size() < kLargest - 32)
            body += "CMD=CTL_OUT;SlotID=2;ChIdx=1;CTL_OUT=1;";
        return Frame(body.substr(0, kLargest - 32));
    }

    std::mt19937_64 rng_;
    int keepSlot_;
};

} // namespace flood
