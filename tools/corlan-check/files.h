// The INI files of the run directory that the controller reads: the
// calibration tables "CalibTab.ini" and the board's "userinfo.txt".
#pragma once
#include <string>

#include <iniparser.h>

#include "finding.h"
#include "rack.h"

namespace corlancheck {

// iniparser_load with what iniparser reports instead of printing it: null with
// Error (and the line, 0 when not known) when the file cannot be parsed.
dictionary* LoadIni(const std::string& Path, std::string& Error, int& Line);

void CheckCalibFile(const std::string& Path, const std::string& Display, const Rack& R, FindingList& Out);
void CheckUserinfo(const std::string& Path, const std::string& Display, FindingList& Out);

} // namespace corlancheck
