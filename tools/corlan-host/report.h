// The host's one decoder of what a controller sends: frames cut out of a
// datagram, their checksum checked, and every status report turned into a card
// view (a JSON object) that the terminal table and the web page both show.
#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace corlanhost {

// One frame text cut out of a datagram, or what stood there instead.
struct Frame {
    enum Kind { Ok, BadChecksum, Truncated, Malformed, Garbage } kind = Garbage;
    std::string type; // "CMD_HARD", ...
    std::string body; // key=value items
    std::string text; // the raw text, for problem lines
    unsigned sum = 0; // the checksum the sender wrote
};

// Every frame "{type:body:checksum}#" in one datagram, in order, and any text
// outside frames as Garbage. A frame without its end is Truncated; one without
// the ":" fields or with a checksum that is not a number up to 65535 is Malformed.
std::vector<Frame> SplitDatagram(const std::string& data);

// The card view of one CMD_HARD body:
//   type, typeId, slot (null when missing), known (a card model this tool knows)
//   lamps:     [{name, first, bits, value, out}] bit lamps; out: a click sends CTL_OUT
//   motors:    [{ch, cnt, ocnt}]       counters of stepper and servo channels
//   cylinders: [{ch, alarm, inp, area, busy, svre, seton, state, text}]
//   encoders:  [{ch, angle}]
//   analog:    [{ch, raw, volts}]      raw is the four hex digits as sent
//   links:     [256 link bytes]
//   problems:  [text] missing keys, values that are no numbers, unknown type
// Only the groups a model has are present.
nlohmann::json DecodeReport(const std::string& body);

// The text with every byte outside printable ASCII shown as '?': what a
// controller sent may hold anything, and it ends up in a terminal.
std::string Printable(std::string text);

// Text of a cylinder's status byte: "alarm", "moving", "in-position", "no-position".
const char* CylinderText(int state);

} // namespace corlanhost
