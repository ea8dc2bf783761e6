/*
 * Checks controller program folders and single program files, and reports findings into a Result.
 * Check validates the options, loads the rack from --rack or --slots, and sorts the given paths
 * into folders and files before driving a Run. Run loads each task's programs, then parses and
 * analyses them, checks RESET.PLC and FLOW.PLC of each running task, and keeps every Task until
 * the end. The card pass then goes over the kept tasks twice: it first gathers registrations and
 * stored positions from all of them into one shared context, then checks each task against that
 * context. Findings are sorted last, and notes on skipped checks go into the Result.
 */
#include "checker.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "cards.h"
#include "files.h"
#include "flow.h"
#include "program.h"
#include "rack.h"
#include "stricmp.h"
#include "syntax.h"

namespace corlancheck {

namespace {

// Exact names the board looks for; a name that differs only in case is still loaded in its role,
// but CheckMainFiles reports it.
const char RESETFILE[] = "RESET.PLC";
const char FLOWFILE[] = "FLOW.PLC";

// File and Dir both stay false when stat fails, so such an entry is neither loaded as a program
// nor taken as a task folder.
struct Entry {
    std::string Name;
    bool File = false;
    bool Dir = false;
};

// The entries of a folder; false when it cannot be read.
bool ListFolder(const std::string& Dir, std::vector<Entry>& Out, std::string& Error) {
    DIR* d = opendir(Dir.c_str());
    if (!d) {
        Error = strerror(errno);
        return false;
    }
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        Entry en{name};
        // The name is appended directly, so Dir must already end in '/'; every caller passes a
        // WithSlash path. Entries keep readdir order and are not sorted.
        if (stat((Dir + name).c_str(), &st) == 0) {
            en.File = S_ISREG(st.st_mode);
            en.Dir = S_ISDIR(st.st_mode);
        }
        Out.push_back(en);
    }
    closedir(d);
    return true;
}

std::string WithSlash(const std::string& Path) {
    // An empty path stays empty, so a bare file name's folder does not become "/".
    return Path.empty() || Path.back() == '/' ? Path : Path + "/";
}

// How a folder given on the command line prefixes the paths shown.
std::string DisplayPrefix(const std::string& Path) {
    // "." gives "", so shown paths read "plc1/RESET.PLC"; "runs" gives "runs/".
    if (Path == "." || Path == "./") return "";
    return WithSlash(Path);
}

// Task number of a folder named plc1 .. plc8 (any case), 0 otherwise.
int TaskOfFolder(const std::string& Name) {
    // Exactly four characters: "PLC3" gives 3, while "plc9", "plc10" and "plc" give 0.
    if (Name.size() == 4 && strncasecmp(Name.c_str(), "plc", 3) == 0 && Name[3] >= '1' && Name[3] <= '8')
        return Name[3] - '0';
    return 0;
}

std::string BaseName(std::string Path) {
    // Trailing slashes are stripped first, so "a/plc2/" gives "plc2"; a lone "/" stays "/".
    while (Path.size() > 1 && Path.back() == '/')
        Path.pop_back();
    size_t slash = Path.rfind('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

std::string Parent(const std::string& Path) {
    size_t slash = Path.rfind('/');
    // Keeps the slash: "a/b/x.plc" gives "a/b/"; with no slash the result is "", which SingleFiles
    // maps to "./".
    return slash == std::string::npos ? "" : Path.substr(0, slash + 1);
}

// Owns every Task until CardPass, because the card checks need all tasks of the controller at
// once.
class Run {
  public:
    Run(Result& R, const Rack& Cards) : Res(R), Ctx(Cards) {}

    void LoadProgram(Task& T, const std::string& Name, Role Kind) {
        // The program entry is created before reading, so an unreadable or binary file still
        // appears in the task with Usable left false, and Analyse skips it.
        Program& P = T.Programs[Name];
        P.Name = Name;
        P.Kind = Kind;
        std::string shown = T.Display + Name;
        Place whole{shown, 1, 1, 0, ""};
        if (!LoadSource(T.Dir + Name, shown, P.Src)) {
            Res.Findings.Add("E215", whole, "cannot read " + Shown(shown) + ": " + P.Src.Error);
            return;
        }
        // Files and lines are counted only for files that could be read, binary ones included.
        ++Res.Files;
        Res.Lines += static_cast<long>(P.Src.Lines.size());
        if (P.Src.Binary) {
            Res.Findings.Add("E110", whole,
                             P.Src.TooLarge
                                 ? "file of more than 16 MiB is not a program: the controller would read it "
                                   "as lines of bytes"
                                 : "not a text file: the controller would read its bytes as program lines");
            return;
        }
        // BareCrLine is the line where the CR ending is found, 0 when there is none; this finding
        // does not stop parsing.
        if (P.Src.BareCrLine > 0) {
            Place at{shown, P.Src.BareCrLine, 1, 0, ""};
            Res.Findings.Add(
                "E111", at,
                "CR line ends: the controller reads up to the next LF as one line, so what follows a CR "
                "on that line never runs as an instruction; save the file with LF or CR LF line ends");
        }
        // Set before parsing, so a program with syntax errors is still analysed.
        P.Usable = true;
        ParseProgram(P.Src, Res.Findings, P.Instrs);
    }

    // The programs of one task folder; false when the folder cannot be read.
    void LoadTask(Task& T, const std::vector<std::string>* Only) {
        std::vector<Entry> entries;
        std::string error;
        if (!ListFolder(T.Dir, entries, error)) {
            Place whole{T.Display, 1, 1, 0, ""};
            Res.Findings.Add("E215", whole, "cannot read the task folder " + Shown(T.Display) + ": " + error);
            return;
        }
        // Listing keeps every entry, including folders and dot files.
        for (const Entry& e : entries)
            T.Listing.push_back(e.Name);
        // An exact match wins at once. Otherwise the last case-insensitive match in readdir order
        // is used, so a lone "reset.plc" becomes the reset program and its case is reported later.
        auto mainName = [&](const char* Want) {
            std::string variant;
            for (const Entry& e : entries) {
                if (!e.File) continue;
                if (e.Name == Want) return e.Name;
                if (stricmp(e.Name.c_str(), Want) == 0) variant = e.Name;
            }
            return variant;
        };
        std::string reset = mainName(RESETFILE), flow = mainName(FLOWFILE);
        for (const Entry& e : entries) {
            // Dot files are skipped. Only, when given, limits loading to the named files.
            if (!e.File || e.Name[0] == '.') continue;
            if (Only) {
                bool given = false;
                for (const std::string& n : *Only)
                    given = given || n == e.Name;
                if (!given) continue;
            }
            Role kind = e.Name == reset ? Role::Reset : e.Name == flow ? Role::Flow : Role::Function;
            LoadProgram(T, e.Name, kind);
        }
    }

    void Analyse(Task& T) {
        // Each usable program is analysed first, and then the calls across the whole task.
        for (auto& [name, P] : T.Programs)
            if (P.Usable) AnalyseProgram(T, P, Res.Findings);
        AnalyseCalls(T, Res.Findings);
    }

    // RESET.PLC and FLOW.PLC of a task that runs.
    void CheckMainFiles(Task& T) {
        // Messages name the folder as the board sees it, "plcN/", whatever prefix is shown.
        std::string folder = "plc" + std::to_string(T.No) + "/";
        Program* reset = T.Find(Role::Reset);
        // Find returns a case variant as well. When the found name is not exact, E207 points at
        // that variant file.
        if (!reset || reset->Name != RESETFILE) {
            std::string msg = folder + RESETFILE + " does not exist: task " + std::to_string(T.No) +
                              " prints \"RESET.PLC lost Task quit!\" and ends";
            Place at{T.Display + RESETFILE, 1, 1, 0, ""};
            if (reset) {
                msg += "; " + T.Display + reset->Name +
                       " differs in case, and file names are case-sensitive on the board";
                at.File = T.Display + reset->Name;
            }
            Res.Findings.Add("E207", at, msg);
        }
        Program* flow = T.Find(Role::Flow);
        if (flow && flow->Name == FLOWFILE) return;
        std::string msg = folder + FLOWFILE + " does not exist";
        if (flow)
            msg += " (" + T.Display + flow->Name +
                   " differs in case, and file names are case-sensitive on the board)";
        // The line that arms the automatic start, when the reset program has one.
        if (reset && reset->Usable) {
            for (size_t i = 0; i < reset->Instrs.size(); ++i) {
                const Instr& in = reset->Instrs[i];
                // Only a reachable G_AR counts. The first one gives the error E208 and ends the
                // check; without one the missing flow is only the warning W209.
                if (in.Code != SYN_G_AR || !reset->Reachable[i]) continue;
                Res.Findings.Add("E208", PlaceAt(T.Display + reset->Name, in, in.KeyCol, in.KeyLen),
                                 "G_AR starts the flow, and " + msg + ": the automatic start fails");
                return;
            }
        }
        Place at{T.Display + (flow ? flow->Name : std::string(FLOWFILE)), 1, 1, 0, ""};
        Res.Findings.Add("W209", at,
                         msg + ": the Enter key cannot start a flow in task " + std::to_string(T.No));
    }

    bool RunDirectory(const std::string& Path, int TaskCount, std::string& Error) {
        std::string dir = WithSlash(Path);
        std::string shown = DisplayPrefix(Path);
        std::vector<Entry> entries;
        if (!ListFolder(dir, entries, Error)) {
            Error = "cannot read " + Path + ": " + Error;
            return false;
        }
        // A task folder given alone: its programs, as that task runs them.
        bool hasTasks = false;
        for (const Entry& e : entries)
            hasTasks = hasTasks || (e.Dir && TaskOfFolder(e.Name) > 0);
        // A folder named plcN with no plcN subfolders is checked as that single task. Calib and
        // userinfo checks do not run for it.
        int own = TaskOfFolder(BaseName(Path));
        if (own > 0 && !hasTasks) {
            auto T = std::make_unique<Task>();
            T->No = own;
            T->Dir = dir;
            T->Display = shown;
            T->Exists = true;
            LoadTask(*T, nullptr);
            Analyse(*T);
            CheckMainFiles(*T);
            Tasks.push_back(std::move(T));
            return true;
        }

        // folders holds exact lowercase names; variants holds case variants such as "PLC2", which
        // are only named in the E207 message.
        std::map<int, std::string> folders, variants; // task -> folder name
        for (const Entry& e : entries) {
            int n = TaskOfFolder(e.Name);
            if (!e.Dir || n == 0) continue;
            if (e.Name == "plc" + std::to_string(n))
                folders[n] = e.Name;
            else
                variants[n] = e.Name;
        }
        for (int n = 1; n <= 8; ++n) {
            // With TaskCount 0 and folders plc1 and plc3, tasks 1 and 3 run. With no folders, task
            // 1 runs and gets E207. With TaskCount 2, tasks 1 and 2 run and a plc3 folder gets
            // W212.
            bool runs =
                TaskCount > 0 ? n <= TaskCount : (folders.count(n) > 0 || (folders.empty() && n == 1));
            std::string name = "plc" + std::to_string(n);
            if (!runs) {
                if (folders.count(n)) {
                    Place at{shown + name + "/", 1, 1, 0, ""};
                    Res.Findings.Add("W212", at,
                                     "the controller runs " + std::to_string(TaskCount) + " task" +
                                         (TaskCount == 1 ? "" : "s") + ": the programs of " + name +
                                         "/ never run");
                }
                continue;
            }
            if (!folders.count(n)) {
                std::string msg = "no folder " + name + "/: task " + std::to_string(n) +
                                  " prints \"RESET.PLC lost Task quit!\" and ends";
                Place at{shown + name + "/" + RESETFILE, 1, 1, 0, ""};
                if (variants.count(n)) {
                    msg += "; " + shown + variants[n] +
                           "/ differs in case, and folder names are case-sensitive on the board";
                    at.File = shown + variants[n] + "/";
                }
                Res.Findings.Add("E207", at, msg);
                continue;
            }
            auto T = std::make_unique<Task>();
            T->No = n;
            T->Dir = dir + name + "/";
            T->Display = shown + name + "/";
            T->Exists = true;
            LoadTask(*T, nullptr);
            Analyse(*T);
            CheckMainFiles(*T);
            Tasks.push_back(std::move(T));
        }
        // Checked at the run directory's top level, once, after all task folders.
        CheckCalibFile(dir + "CalibTab.ini", shown + "CalibTab.ini", Ctx.Cards, Res.Findings);
        CheckUserinfo(dir + "userinfo.txt", shown + "userinfo.txt", Res.Findings);
        return true;
    }

    void SingleFiles(const std::vector<std::string>& Files) {
        // Files of one folder are one task: FL and IF find each other there.
        std::map<std::string, std::vector<std::string>> byFolder;
        // Files are grouped by their folder text as given, so "x.plc" and "./x.plc" land in
        // different tasks.
        for (const std::string& f : Files)
            byFolder[Parent(f)].push_back(BaseName(f));
        for (auto& [folder, names] : byFolder) {
            auto T = std::make_unique<Task>();
            int own = TaskOfFolder(BaseName(folder));
            // The task number comes from the folder name, or 1 when the folder is not plcN.
            T->No = own > 0 ? own : 1;
            // An empty folder means the current directory, while Display stays "" so only the bare
            // names are shown.
            T->Dir = folder.empty() ? "./" : folder;
            T->Display = folder;
            LoadTask(*T, &names);
            // Roles are set again case-insensitively, so every given file matching RESET.PLC or
            // FLOW.PLC in any case takes that role. CheckMainFiles does not run here.
            for (auto& [name, P] : T->Programs)
                P.Kind = stricmp(name.c_str(), RESETFILE) == 0  ? Role::Reset
                         : stricmp(name.c_str(), FLOWFILE) == 0 ? Role::Flow
                                                                : Role::Function;
            Analyse(*T);
            Tasks.push_back(std::move(T));
        }
    }

    void CardPass() {
        // All tasks are collected before any is checked, so each check sees devices and stored
        // positions from every task, including later ones.
        for (const auto& T : Tasks)
            CollectCardState(*T, Ctx);
        for (const auto& T : Tasks)
            CheckCards(*T, Ctx, Res.Findings);
    }

  private:
    Result& Res;
    CardContext Ctx;
    std::vector<std::unique_ptr<Task>> Tasks;
};

} // namespace

// Returns false with Error set for bad options, an unreadable path or an unreadable run directory;
// otherwise true with the findings in R.
bool Check(const Options& O, Result& R, std::string& Error) {
    if (O.Paths.empty()) {
        Error = "no run directory or program file given";
        return false;
    }
    if (!O.RackFile.empty() && !O.Slots.empty()) {
        Error = "give the rack either as --rack or as --slots, not both";
        return false;
    }
    // 0 means no task count was given.
    if (O.Tasks < 0 || O.Tasks > 8) {
        Error = "--tasks takes 1 to 8";
        return false;
    }
    Rack cards;
    if (!O.RackFile.empty() && !LoadRackFile(O.RackFile, cards, Error, R.Notes)) return false;
    if (!O.Slots.empty() && !LoadSlots(O.Slots, cards, Error)) return false;
    R.RackChecks = cards.Known;
    // An explicit --tasks overrides the rack's count; 0 leaves the count to the task folders
    // present.
    int tasks = O.Tasks > 0 ? O.Tasks : cards.Tasks;

    std::vector<std::string> dirs, files;
    for (const std::string& p : O.Paths) {
        struct stat st {};
        if (stat(p.c_str(), &st) != 0) {
            Error = "cannot read " + p + ": " + strerror(errno);
            return false;
        }
        if (S_ISDIR(st.st_mode))
            dirs.push_back(p);
        else if (S_ISREG(st.st_mode))
            files.push_back(p);
        else {
            Error = p + " is neither a folder nor a file";
            return false;
        }
    }

    Run run(R, cards);
    for (const std::string& d : dirs)
        if (!run.RunDirectory(d, tasks, Error)) return false;
    if (!files.empty()) run.SingleFiles(files);
    // Runs once after all folders and files, so single files and run directories share one card
    // context.
    run.CardPass();

    if (!cards.Known)
        R.Skipped.push_back(
            "card checks of card indexes 1-12 skipped: no rack given (--rack FILE or --slots LIST)");
    if (!dirs.empty() && tasks == 0)
        R.Skipped.push_back("no task count given (--tasks, or the rack's): the task folders present are "
                            "taken as the running tasks");
    if (dirs.empty())
        R.Skipped.push_back("checks of the run directory skipped (RESET.PLC and FLOW.PLC of each task, "
                            "CalibTab.ini, userinfo.txt): single files given");
    // Sorted once at the end, because findings arrive in load, analysis and card-pass order.
    R.Findings.Sort();
    return true;
}

} // namespace corlancheck
