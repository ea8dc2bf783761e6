/*
 * Fills the card table from a rack file or from a slot list or scan log. Both loaders reset the
 * Rack, mark slots 1-12 Empty and Known, and place each card through SetSlot, which maps the model
 * number with ModelOf. Numbers are read with RegisterValue; the task count comes from the board
 * register or from the scan's "Allow PLC" line.
 */
#include "rack.h"

#include "files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace corlancheck {

namespace {

// A register value as rack files write it: decimal or 0x hexadecimal, 0-255.
bool RegisterValue(const std::string& Text, unsigned& Out) {
    const char* p = Text.c_str();
    int base = 10;
    // "0x" alone is not more than 2 characters, so it is read in base 10: strtoul stops at 'x' and
    // the value is turned away. "0x1F" gives 31, and "256" is out of range.
    if (Text.size() > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    // strtoul would skip leading blanks and accept a sign (negating '-'), so those cases are
    // turned away here.
    if (!*p || *p == '-' || *p == '+' || *p == ' ') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long v = strtoul(p, &end, base);
    if (errno || *end || v > 255) return false;
    Out = static_cast<unsigned>(v);
    return true;
}

// The controller runs 1 to 8 tasks; any other count from the board means 1.
int TaskCount(unsigned Register) {
    // For example, an unset register (0) or 9 both become 1.
    return Register >= 1 && Register <= 8 ? static_cast<int>(Register) : 1;
}

void SetSlot(Rack& R, unsigned Slot, unsigned ModelNo) {
    // Slot 13 is probed, but its table entry is the network card.
    if (Slot < 1 || Slot >= NETCARD) return;
    // ModelNo keeps the raw number even when ModelOf gives Empty for an unknown one. Slot 0 and
    // slot 13 keep the CPU and network entries set by the constructor.
    R.ModelNo[Slot] = ModelNo;
    R.Card[Slot] = ModelOf(ModelNo);
}

std::string Strip(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    // An all-whitespace or empty string gives "".
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

} // namespace

// Slots 1-12 stay Unknown and Known stays false until a loader marks them Empty.
Rack::Rack() {
    for (int i = 0; i < CARDS; ++i)
        Card[i] = Model::Unknown;
    Card[0] = Model::Cpu;
    Card[NETCARD] = Model::Net;
}

Model Rack::At(int Index) const {
    if (Index < 0 || Index >= CARDS) return Model::Unknown;
    return Card[Index];
}

Model ModelOf(unsigned ModelNo) {
    switch (ModelNo) {
    case 0x70:
        return Model::Dphio;
    case 0x81:
        return Model::Stmtr;
    case 0x82:
        return Model::Cymstr;
    case 0x83:
        return Model::Ios;
    case 0x84:
        return Model::Asda;
    case 0x85:
        return Model::Absenc;
    default:
        return Model::Empty; // the scan puts a placeholder there
    }
}

const char* ModelName(Model M) {
    switch (M) {
    case Model::Cpu:
        return "the CPU board";
    case Model::Ios:
        return "the digital I/O card (Vekt-IOS1)";
    case Model::Stmtr:
        return "the stepper-motor card (Vekt-STMTR)";
    case Model::Cymstr:
        return "the cylinder card (Vekt-CYMTR)";
    case Model::Asda:
        return "the servo-drive card (Vekt-ASDA)";
    case Model::Absenc:
        return "the absolute-encoder card (Vekt-ABSENC)";
    case Model::Dphio:
        return "the analog card (Plov-DPH)";
    case Model::Net:
        return "the network card";
    case Model::Empty:
        return "an empty slot";
    case Model::Unknown:
        break;
    }
    return "an unknown card";
}

bool LoadRackFile(const std::string& Path, Rack& Out, std::string& Error, std::vector<std::string>& Notes) {
    struct stat st {};
    if (stat(Path.c_str(), &st) != 0) {
        Error = "cannot read the rack file " + Path + ": " + strerror(errno);
        return false;
    }
    // stat first, so the message can tell a missing path from a directory. fopen only tests
    // readability and is closed before LoadIni reads the file.
    FILE* f = S_ISREG(st.st_mode) ? fopen(Path.c_str(), "r") : nullptr;
    if (!f) {
        Error = "cannot read the rack file " + Path +
                (S_ISREG(st.st_mode) ? ": " + std::string(strerror(errno)) : ": not a file");
        return false;
    }
    fclose(f);
    std::string why;
    int line = 0;
    dictionary* ini = LoadIni(Path, why, line);
    if (!ini) {
        Error = "cannot parse the rack file " + Path + (why.empty() ? "" : ": " + why);
        return false;
    }
    // The reset comes only after a successful parse, so a rack file that cannot be read or parsed
    // leaves Out as it was.
    Out = Rack();
    for (int s = 1; s < NETCARD; ++s)
        Out.Card[s] = Model::Empty;
    Out.Known = true;
    Out.Source = "rack file " + Path;
    unsigned tasks = 0; // the board's register reads 0 unless the file sets it
    const char* t = iniparser_getstring(ini, "board:tasks", nullptr);
    // A missing key leaves 0, and an unparsable value is noted; both end as 1 task through
    // TaskCount.
    if (t && !RegisterValue(t, tasks))
        Notes.push_back("the rack file's tasks = " + std::string(t) + " is ignored");
    Out.Tasks = TaskCount(tasks);
    int n = iniparser_getsecnkeys(ini, "slots");
    if (n > 0) {
        std::vector<const char*> keys(n);
        if (iniparser_getseckeys(ini, "slots", keys.data())) {
            for (const char* key : keys) {
                // iniparser gives keys as "section:key", so "slots:5" yields the slot text "5".
                const char* name = strchr(key, ':') ? strchr(key, ':') + 1 : key;
                const char* text = iniparser_getstring(ini, key, "");
                unsigned slot = 0, model = 0;
                // Slot 13 passes this test without a note, but SetSlot then ignores it. Bad
                // entries are noted and skipped, and loading goes on.
                if (!RegisterValue(name, slot) || slot < 1 || slot > 13 || !RegisterValue(text, model)) {
                    Notes.push_back("the rack file's slot entry " + std::string(name) + " = " + text +
                                    " is ignored");
                    continue;
                }
                SetSlot(Out, slot, model);
            }
        }
    }
    iniparser_freedict(ini);
    return true;
}

bool LoadSlots(const std::string& Arg, Rack& Out, std::string& Error) {
    // Out is reset before anything can fail, so even a failed load leaves it Known with slots 1-12
    // Empty.
    Out = Rack();
    for (int s = 1; s < NETCARD; ++s)
        Out.Card[s] = Model::Empty;
    Out.Known = true;
    struct stat st {};
    // An argument without '=' is always a file. One with '=' is a file only if it names an
    // existing regular file, so "2=0x83" is read as a list unless such a file exists.
    bool file = Arg.find('=') == std::string::npos || (stat(Arg.c_str(), &st) == 0 && S_ISREG(st.st_mode));
    if (file) {
        std::ifstream in(Arg);
        if (!in) {
            Error = "cannot read the slot list " + Arg;
            return false;
        }
        Out.Source = "slot list " + Arg;
        std::string line;
        int cards = 0;
        while (std::getline(in, line)) {
            unsigned model = 0;
            int slot = 0, tasks = 0, argc = 0;
            size_t at = line.find("CardID:");
            if (at != std::string::npos &&
                sscanf(line.c_str() + at, "CardID: 0x%x SlotID: %d", &model, &slot) == 2) {
                if (slot >= 1 && slot <= 13 && model <= 255) SetSlot(Out, static_cast<unsigned>(slot), model);
                ++cards;
            }
            at = line.find("Allow PLC[");
            // The bracketed number is read and discarded. The last such line wins, counts outside
            // 1-8 become 1, and Tasks stays 0 when no line matches.
            if (at != std::string::npos && sscanf(line.c_str() + at, "Allow PLC[%d]: %d", &argc, &tasks) == 2)
                Out.Tasks = tasks >= 1 && tasks <= 8 ? tasks : 1;
        }
        if (cards == 0) {
            Error = "no line \"CardID: 0x.. SlotID: ..\" of the card scan in " + Arg;
            return false;
        }
        return true;
    }
    Out.Source = "slot list " + Arg;
    std::string items = Arg;
    // Commas and semicolons become spaces, so "2=0x83, 5=0x81" splits into two entries. "2 = 0x83"
    // splits into three words and fails at "2", which has no '='.
    for (char& c : items)
        if (c == ',' || c == ';') c = ' ';
    std::istringstream words(items);
    std::string item;
    while (words >> item) {
        size_t eq = item.find('=');
        unsigned slot = 0, model = 0;
        // The first bad entry ends the whole list with an error, unlike the rack file's notes.
        // Slots set from earlier entries stay in Out.
        if (eq == std::string::npos || !RegisterValue(Strip(item.substr(0, eq)), slot) || slot < 1 ||
            slot > 13 || !RegisterValue(Strip(item.substr(eq + 1)), model)) {
            Error = "slot list entry '" + item +
                    "' is not slot=model (a slot 1-13 and a model number such as 0x83)";
            return false;
        }
        SetSlot(Out, slot, model);
    }
    return true;
}

} // namespace corlancheck
