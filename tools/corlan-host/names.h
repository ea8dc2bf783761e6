// Names of a station's inputs, outputs and values, from a small INI file (the
// rack file of the simulated rack may carry them too), so that a lamp reads
// "in0 vehicle present" instead of a bare channel number.
//
//   [names]                      ; for every controller
//   2.in0 = vehicle present      ; <slot>.<channel>, channel as the view names it
//   2.out5 = green light
//   [names 192.168.201.50]       ; for the controller given by this name only
//   1.M0 = lift motor
#pragma once
#include <map>
#include <string>

namespace corlanhost {

class Names {
  public:
    // Reads the file; false with the reason when it cannot be read. Lines
    // outside [names] sections are ignored.
    bool Load(const std::string& path, std::string& why);
    // The names of one card of one controller: channel ("in0") -> name.
    std::map<std::string, std::string> Card(const std::string& controller, long long slot) const;
    bool Empty() const { return Entries.empty(); }

  private:
    // section ("" for every controller) -> "<slot>.<channel>" in lower case -> name
    std::map<std::string, std::map<std::string, std::string>> Entries;
};

} // namespace corlanhost
