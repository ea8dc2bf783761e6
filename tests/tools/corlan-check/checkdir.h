// A run directory for the checker's tests: a reset program that starts the
// flow, a flow, the board's userinfo.txt, and whatever a test adds or removes.
#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>

#include "checker.h"
#include "testhost.h"

namespace vz5test {

// Every card model, at the slots of examples/cards.
inline const char kAllCards[] = "1=0x81,2=0x83,3=0x82,4=0x84,5=0x85,6=0x70";

class CheckDir {
  public:
    using Texts = std::initializer_list<std::pair<std::string, std::string>>;
    CheckDir() : CheckDir(std::map<std::string, std::string>{}) {}
    CheckDir(Texts Files) : CheckDir(std::map<std::string, std::string>(Files.begin(), Files.end())) {}
    // Files: path below the run directory -> text; the text "-" removes a default file.
    explicit CheckDir(const std::map<std::string, std::string>& Files) {
        Dir = MakeTempFolder("corlan-check");
        std::map<std::string, std::string> all = {
            {"plc1/RESET.PLC", "G_AR:1\nEXIT\n"},
            {"plc1/FLOW.PLC", "END\n"},
            {"userinfo.txt", "[LOCAL_MACHINE]\nIPAddress = \"192.168.201.50\"\n"},
        };
        for (const auto& [path, text] : Files)
            all[path] = text;
        for (const auto& [path, text] : all) {
            if (text == "-") continue;
            Write(path, text);
        }
        std::filesystem::create_directories(Dir + "/plc1");
    }
    ~CheckDir() { RemoveTree(Dir); }
    CheckDir(const CheckDir&) = delete;
    CheckDir& operator=(const CheckDir&) = delete;

    void Write(const std::string& Path, const std::string& Text) const {
        std::filesystem::path p = std::filesystem::path(Dir) / Path;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << Text;
    }

    // The checks of the library, as the program makes them.
    corlancheck::Result Check(const std::string& Slots = kAllCards, int Tasks = 1) const {
        corlancheck::Options o;
        o.Paths = {Dir};
        o.Slots = Slots;
        o.Tasks = Tasks;
        corlancheck::Result r;
        std::string error;
        if (!corlancheck::Check(o, r, error)) r.Notes.push_back("could not run: " + error);
        return r;
    }

    std::string Dir;
};

} // namespace vz5test
