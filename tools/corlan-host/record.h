// --record FILE: every report the tool takes, one JSON object a line, written
// at once, so that a run can be looked at (or replayed against a plot) later.
//   {"time":"2026-03-01 10:04:05.123","ms":1772359445123,"controller":"127.0.0.1:2017",
//    "slot":2,"type":"Vekt_IOS","checksumOk":true,"values":{"in0":0,...},"problems":[],
//    "body":"Type=Vekt_IOS;TypeID=131;SlotID=2;IOL8=0;..."}
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "trend.h"

namespace corlanhost {

class Recorder {
  public:
    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Appends to the file (nothing recorded earlier is lost); false with the reason.
    bool Open(const std::string& path, std::string& why);
    bool IsOpen() const { return File != nullptr; }
    // Appends one report's line. False once a write fails (a full disk, a file
    // that went away), with the reason; the recorder then writes no more.
    bool Write(double at, const std::string& controller, const nlohmann::json& view, bool checksumOk,
               const std::vector<SeriesValue>& values, const std::string& body, std::string& why);

  private:
    FILE* File = nullptr;
};

} // namespace corlanhost
