/*
 * Builds the control flow of each program of a task and reports what the controller would do wrong
 * with it. AnalyseProgram gives each instruction at most one successor in Next: -1 for none, the
 * instruction count for the end of the file. It resolves GO through LabelSearch, which runs the
 * controller's own label search over the raw bytes. From Next it derives Reachable and OnCycle,
 * and reports missing labels, empty loops, unreachable lines and running off the end. AnalyseCalls
 * then resolves the files that FL and IF enter and marks function files that run repeatedly, which
 * needs AnalyseProgram to have run first.
 */
#include "flow.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>

#include "readini.h"
#include "stricmp.h"
#include "synx.h"

namespace corlancheck {

namespace {

// Labels found by the controller's own label search over the file's bytes.
class LabelSearch {
  public:
    // Keeps a reference to P; Target reads its Bytes and Instrs only when first needed, so P must
    // outlive the search.
    explicit LabelSearch(const Program& P) : Prog(P) {}
    ~LabelSearch() {
        if (File) fclose(File);
    }
    LabelSearch(const LabelSearch&) = delete;
    LabelSearch& operator=(const LabelSearch&) = delete;

    // Index of the instruction after label Label; -1 when the file has no such label.
    int Target(int Label) {
        auto known = Found.find(Label);
        if (known != Found.end()) return known->second;
        if (!Opened) Open();
        int result = -1;
        int piece = File ? GoFileLine(File, Label) : 0;
        if (piece > 0 && piece <= static_cast<int>(PieceLine.size())) {
            int line = PieceLine[piece - 1];
            auto it = std::upper_bound(Prog.Instrs.begin(), Prog.Instrs.end(), line,
                                       [](int l, const Instr& in) { return l < in.Line; });
            result = static_cast<int>(it - Prog.Instrs.begin());
        }
        Found[Label] = result;
        return result;
    }

  private:
    // The file's bytes as a file for the search, and the line of each piece it reads.
    void Open() {
        // Opened is set before anything else, so an empty file is not retried; with no bytes no
        // FILE is made and every label misses. The stream only reads ("r"), which is why casting
        // away const is enough for fmemopen.
        Opened = true;
        const std::string& b = Prog.Src.Bytes;
        int line = 1;
        size_t start = 0;
        while (start < b.size()) {
            size_t nl = b.find('\n', start);
            size_t len = (nl == std::string::npos ? b.size() : nl + 1) - start;
            for (size_t read = 0; read < len; read += PIECE)
                PieceLine.push_back(line);
            if (nl == std::string::npos) break;
            start = nl + 1;
            ++line;
        }
        if (!b.empty()) File = fmemopen(const_cast<char*>(b.data()), b.size(), "r");
    }

    const Program& Prog;
    bool Opened = false;
    std::vector<int> PieceLine;
    FILE* File = nullptr;
    // Target for each label asked about so far, with -1 for a label the search did not find.
    std::map<int, int> Found;
};

// The instruction's trimmed source text in quotes, made printable for a message.
std::string Quoted(const Instr& I) {
    return "'" + Shown(Trimmed(std::string(I.Source))) + "'";
}

// Strongly connected parts of the successor graph (Tarjan, without recursion):
// an instruction in a part of two or more, or with an edge to itself, runs again.
void MarkCycles(Program& P) {
    const int n = static_cast<int>(P.Instrs.size());
    std::vector<int> index(n, -1), low(n, 0), stack;
    std::vector<char> onStack(n, 0);
    int counter = 0;
    // Each instruction has at most one successor, so a frame needs to record only whether that one
    // edge has been followed.
    struct Frame {
        int Node;
        bool Done;
    };
    std::vector<Frame> frames;
    for (int root = 0; root < n; ++root) {
        if (index[root] >= 0) continue;
        frames.assign(1, {root, false});
        index[root] = low[root] = counter++;
        stack.push_back(root);
        onStack[root] = 1;
        while (!frames.empty()) {
            Frame& f = frames.back();
            int w = P.Next[f.Node];
            if (!f.Done) {
                f.Done = true;
                if (w < 0 || w >= n) continue;
                // A GO that is its own target forms a one-node cycle, which the part-size test
                // below would miss.
                if (w == f.Node) P.OnCycle[w] = 1;
                if (index[w] < 0) {
                    index[w] = low[w] = counter++;
                    stack.push_back(w);
                    onStack[w] = 1;
                    frames.push_back({w, false});
                } else if (onStack[w]) {
                    low[f.Node] = std::min(low[f.Node], index[w]);
                }
                continue;
            }
            int v = f.Node;
            frames.pop_back();
            // The parent's single edge leads to v, so v's low value passes up to it.
            if (!frames.empty()) low[frames.back().Node] = std::min(low[frames.back().Node], low[v]);
            // v heads a part, so the part is popped off the stack. With Next 0→1→2→0, all three
            // end with low 0 and form one part of three, and all three are marked.
            if (low[v] == index[v]) {
                std::vector<int> part;
                int w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[w] = 0;
                    part.push_back(w);
                } while (w != v);
                if (part.size() > 1)
                    for (int x : part)
                        P.OnCycle[x] = 1;
            }
        }
    }
}

// Whether a call from a function file always leaves it: FL, and an IF whose two
// files are both other than NUL.
bool ReplacesCaller(const Instr& I) {
    // FL with a name always leaves the file, while an FL without one falls through. An IF with no
    // field 2, or with NUL as either file, may stay: the NUL choice leaves CalledFiles one name,
    // so this returns false.
    if (I.Code == SYN_FL) return !I.Param.empty();
    std::string field(I.Param.size() + 1, '\0');
    if (!ReadIni.GetField2(I.Param.c_str(), field.data(), field.size(), 2, '&')) return false;
    return CalledFiles(I).size() == 2;
}

// Jumps that come back to themselves through labels and jumps alone: the task
// runs no instruction but spins there for ever.
void ReportEmptyLoops(const std::string& File, const Program& P, FindingList& Out) {
    // Starts from each GO not yet reported and follows jump targets, stepping over label lines
    // (SYN_LINE); any other instruction ends the walk. The bound on path length stops a walk
    // caught in a loop of jumps that does not pass through i. A walk that returns to i marks every
    // GO on its path, so each loop is reported once, at its lowest GO. For example, a label
    // followed directly by a GO to it gives the GO itself as target and is reported at once.
    const auto& I = P.Instrs;
    const int n = static_cast<int>(I.size());
    std::vector<char> reported(n, 0);
    for (int i = 0; i < n; ++i) {
        if (I[i].Code != SYN_GO || reported[i]) continue;
        std::vector<int> path{i};
        int j = P.Next[i];
        while (j >= 0 && j < n && j != i && static_cast<int>(path.size()) <= n) {
            if (I[j].Code == SYN_GO) {
                path.push_back(j);
                j = P.Next[j];
            } else if (I[j].Code == SYN_LINE) {
                ++j;
            } else {
                break;
            }
        }
        if (j != i) continue;
        for (int k : path)
            reported[k] = 1;
        Out.Add(
            "W211", PlaceAt(File, I[i], I[i].KeyCol, I[i].KeyLen),
            "GO comes back here through labels and jumps alone, with no instruction between: the task spins "
            "here for ever");
    }
}

// Reports each run of unreachable lines once, at its first instruction that is not a label; labels
// inside the run are not counted. Three instructions give "this line and the 2 instructions after
// it". The reason comes from the nearest earlier END, EXIT or GO, or from an FL or IF with no
// successor, and is left out when there is none. After a run, i jumps to its end, which is
// reachable or past the last instruction.
void ReportUnreachable(const Task& T, const Program& P, FindingList& Out) {
    const auto& I = P.Instrs;
    const std::string file = T.Display + P.Name;
    for (size_t i = 0; i < I.size(); ++i) {
        if (P.Reachable[i] || I[i].Code == SYN_LINE) continue;
        size_t end = i;
        int lines = 0;
        while (end < I.size() && !P.Reachable[end]) {
            if (I[end].Code != SYN_LINE) ++lines;
            ++end;
        }
        std::string why;
        for (size_t k = i; k-- > 0;) {
            SYNXIDX c = I[k].Code;
            if (c == SYN_END || c == SYN_EXIT || c == SYN_GO) {
                why = ": the program does not go on after " + Quoted(I[k]) + " on line " +
                      std::to_string(I[k].Line) + ", and no GO leads here";
                break;
            }
            if ((c == SYN_FL || c == SYN_IF) && P.Next[k] < 0) {
                why = ": " + Quoted(I[k]) + " on line " + std::to_string(I[k].Line) +
                      " enters a function file in place of this one, and its END returns to the main program";
                break;
            }
        }
        std::string msg = lines > 2 ? "this line and the " + std::to_string(lines - 1) +
                                          " instructions after it are never reached"
                          : lines == 2 ? "this line and the instruction after it are never reached"
                                       : "line never reached";
        Out.Add("W206", PlaceAt(file, I[i], I[i].KeyCol, I[i].KeyLen), msg + why);
        i = end;
    }
}

} // namespace

// FL names its whole parameter, even an empty one. An IF counts only when its parameter has a
// field 2 at '&'. Fields 1 and 2 are then the two files, and a name equal to NUL in any case is
// left out, so an IF names zero, one or two files.
std::vector<std::string> CalledFiles(const Instr& I) {
    std::vector<std::string> names;
    if (I.Code == SYN_FL) {
        names.push_back(I.Param);
    } else if (I.Code == SYN_IF) {
        std::string field(I.Param.size() + 1, '\0');
        if (!ReadIni.GetField2(I.Param.c_str(), field.data(), field.size(), 2, '&')) return names;
        for (int k = 1; k <= 2; ++k) {
            ReadIni.GetField2(I.Param.c_str(), field.data(), field.size(), k, '&');
            std::string name = field.c_str();
            if (stricmp(name.c_str(), "NUL") != 0) names.push_back(name);
        }
    }
    return names;
}

namespace {

// Whether a function file that the program enters from one of its reachable
// lines, or that such a file enters in turn, holds an EXIT.
bool EntersAnExit(const Task& T, const Program& P) {
    // Starts from the calls on reachable lines, then follows every call in each entered file,
    // reachable or not; an EXIT anywhere in such a file counts. Names are resolved with
    // FindFunctionFile and only found files are followed. seen holds resolved names, so files that
    // enter each other are scanned once and the walk ends.
    std::vector<std::string> todo;
    for (size_t i = 0; i < P.Instrs.size(); ++i)
        if (P.Reachable[i])
            for (const std::string& callee : CalledFiles(P.Instrs[i]))
                todo.push_back(callee);
    std::set<std::string> seen;
    while (!todo.empty()) {
        const std::string callee = todo.back();
        todo.pop_back();
        std::string actual;
        if (FindFunctionFile(T, callee, actual) != Lookup::Found || !seen.insert(actual).second) continue;
        auto F = T.Programs.find(actual);
        if (F == T.Programs.end()) continue;
        for (const Instr& in : F->second.Instrs) {
            if (in.Code == SYN_EXIT) return true;
            for (const std::string& next : CalledFiles(in))
                todo.push_back(next);
        }
    }
    return false;
}

} // namespace

void AnalyseProgram(Task& T, Program& P, FindingList& Out) {
    const std::string file = T.Display + P.Name;
    const auto& I = P.Instrs;
    const int n = static_cast<int>(I.size());
    // The three arrays are sized and cleared on every call, because later passes index them by
    // instruction.
    P.Next.assign(n, -1);
    P.Reachable.assign(n, 0);
    P.OnCycle.assign(n, 0);
    // An empty file still gets a finding: a main program with nothing to run never ends, and a
    // function file never returns.
    if (n == 0) {
        Place whole{file, 1, 1, 0, ""};
        if (P.Main())
            Out.Add("E204", whole,
                    P.Name + " has no instructions: the task idles on it and never reaches END or EXIT");
        else
            Out.Add("E205", whole,
                    "function file " + P.Name + " has no instructions: it never returns (no END)");
        return;
    }

    LabelSearch labels(P);
    std::map<int, int> defined;
    for (const Instr& in : I) {
        if (in.Code != SYN_LINE) continue;
        // emplace keeps the first definition, so a later one is reported with the line of the
        // first.
        auto [it, fresh] = defined.emplace(in.Slot, in.Line);
        if (!fresh)
            Out.Add("W202", PlaceAt(file, in, in.ArgCol[0], in.ArgLen[0]),
                    "label " + std::to_string(in.Slot) + " is already defined on line " +
                        std::to_string(it->second) + ": GO jumps to the first");
    }

    for (int i = 0; i < n; ++i) {
        const Instr& in = I[i];
        switch (in.Code) {
        // END of a function file returns to the main program, so it has no successor in this file
        // and Next stays -1.
        case SYN_END:
            if (P.Main()) P.Next[i] = 0; // the main program starts again
            break;
        case SYN_EXIT:
            // EXIT in the main program ends it and leaves no successor.
            if (!P.Main()) {
                Out.Add("W210", PlaceAt(file, in, in.KeyCol, in.KeyLen),
                        "EXIT in a function file ends the main program, but this file runs on to its END");
                P.Next[i] = i + 1;
            }
            break;
        case SYN_FL:
        case SYN_IF:
            // Function files do not nest: one entered from a function file
            // replaces it, and its END returns to the main program. Only an IF
            // that may choose NUL goes on here.
            if (P.Main() || !ReplacesCaller(in)) P.Next[i] = i + 1;
            break;
        case SYN_GO: {
            // A missing label leaves Next at -1 and is recorded as -1 in Labels. A label on the
            // last line gives n, the end of the file.
            int t = labels.Target(in.Slot);
            P.Labels[in.Slot] = t;
            if (t < 0) {
                Out.Add("E201", PlaceAt(file, in, in.ArgCol[0], in.ArgLen[0]),
                        "no label " + std::to_string(in.Slot) + " ('#LE:" + std::to_string(in.Slot) +
                            "') in " + P.Name +
                            ": the task stays at the end of the file and repeats this GO for ever");
                break;
            }
            P.Next[i] = t;
            break;
        }
        default:
            // For the last instruction, i + 1 is n, which the reachability walk treats as running
            // off the end.
            P.Next[i] = i + 1;
        }
    }

    ReportEmptyLoops(file, P, Out);

    // What runs from the first line on; index n is the end of the file.
    std::vector<int> todo{0};
    P.Reachable[0] = 1;
    int offEnd = -1;
    while (!todo.empty()) {
        int v = todo.back();
        todo.pop_back();
        int w = P.Next[v];
        if (w < 0) continue;
        if (w >= n) {
            offEnd = std::max(offEnd, v);
            continue;
        }
        if (!P.Reachable[w]) {
            P.Reachable[w] = 1;
            todo.push_back(w);
        }
    }
    MarkCycles(P);
    // ReportUnreachable needs the complete Reachable and Next built above.
    ReportUnreachable(T, P, Out);

    if (offEnd >= 0) {
        const Instr& last = I[offEnd];
        Place at = PlaceAt(file, last, last.KeyCol, last.KeyLen);
        if (P.Main())
            Out.Add("E204", at,
                    P.Name + " can run past its last line: no END or EXIT follows " + Quoted(last) +
                        ", and the controller then repeats the file's last line for ever");
        else
            Out.Add("E205", at,
                    "function file " + P.Name + " can run past its last line: no END follows " +
                        Quoted(last) +
                        ", so it never returns and the controller repeats its last line for ever");
    }

    // The rest applies to RESET.PLC only: it finds the first reachable G_AR, EXIT and END.
    if (P.Kind != Role::Reset) return;
    int autoRun = -1, exitAt = -1, endAt = -1;
    for (int i = 0; i < n; ++i) {
        if (!P.Reachable[i]) continue;
        if (I[i].Code == SYN_G_AR && autoRun < 0) autoRun = i;
        if (I[i].Code == SYN_EXIT && exitAt < 0) exitAt = i;
        if (I[i].Code == SYN_END && endAt < 0) endAt = i;
    }
    // EXIT in a function file entered from the reset program ends it as well.
    if (exitAt < 0 && EntersAnExit(T, P)) exitAt = 0;
    // exitAt only signals that an EXIT is reached; 0 stands for an EXIT found in an entered
    // function file. W214 is reported whenever END is reachable, whether or not an EXIT is.
    if (autoRun >= 0 && exitAt < 0)
        Out.Add("E213", PlaceAt(file, I[autoRun], I[autoRun].KeyCol, I[autoRun].KeyLen),
                "G_AR starts the flow once RESET.PLC has ended with EXIT, and RESET.PLC never reaches EXIT");
    if (endAt >= 0)
        Out.Add("W214", PlaceAt(file, I[endAt], I[endAt].KeyCol, I[endAt].KeyLen),
                "END starts RESET.PLC again: a reset program ends with EXIT");
}

void AnalyseCalls(Task& T, FindingList& Out) {
    // Files that FL and IF open, reported where they are named; each name looked up once.
    std::map<std::string, std::pair<Lookup, std::string>> looked;
    std::vector<std::tuple<Program*, size_t, std::string>> calls; // caller, line, file entered
    for (auto& [name, P] : T.Programs) {
        const std::string file = T.Display + name;
        for (size_t i = 0; i < P.Instrs.size(); ++i) {
            const Instr& in = P.Instrs[i];
            if (in.Code != SYN_FL && in.Code != SYN_IF) continue;
            // The caret marks FL's argument 0 and IF's argument 2.
            int col = in.Code == SYN_FL ? in.ArgCol[0] : in.ArgCol[2];
            int len = in.Code == SYN_FL ? in.ArgLen[0] : in.ArgLen[2];
            Place at = PlaceAt(file, in, col, len);
            const char* kw = SYNXCMD[in.Code];
            if (in.Code == SYN_FL && in.Param.empty()) {
                Out.Add("E203", at, "FL without a file name: the controller opens nothing");
                continue;
            }
            for (const std::string& callee : CalledFiles(in)) {
                // Lookups are cached by the name as written, so names that differ only in case are
                // looked up separately.
                auto seen = looked.find(callee);
                if (seen == looked.end()) {
                    std::string actual;
                    Lookup how = FindFunctionFile(T, callee, actual);
                    seen = looked.emplace(callee, std::make_pair(how, actual)).first;
                }
                const std::string& actual = seen->second.second;
                // The path the controller opens for this name, for example "plc2/FOO.PLC" in task
                // 2.
                std::string opened = "plc" + std::to_string(T.No) + "/" + callee;
                switch (seen->second.first) {
                case Lookup::Found:
                    // Only found files take part in the repetition pass below. The pointer to P
                    // stays valid because this function does not change T.Programs.
                    calls.emplace_back(&P, i, actual);
                    break;
                case Lookup::CaseDiffers:
                    Out.Add("E203", at,
                            std::string(kw) + " names '" + Shown(callee) + "': the controller opens " +
                                Shown(opened) + ", which does not exist; " + Shown(T.Display + actual) +
                                " differs in case, and file names are case-sensitive on the board");
                    break;
                case Lookup::Missing:
                    Out.Add("E203", at,
                            std::string(kw) + " names '" + Shown(callee) + "': the controller opens " +
                                Shown(opened) + ", which does not exist");
                    break;
                case Lookup::NotAFile:
                    Out.Add("E203", at,
                            std::string(kw) + " names '" + Shown(callee) + "', which is not a file");
                    break;
                case Lookup::TooLong:
                    Out.Add("E203", at,
                            std::string(kw) +
                                " names a file whose path does not fit the controller's 200-character "
                                "buffer: it is never opened");
                    break;
                }
            }
        }
    }

    // Function files entered from a line that runs again and again run again and again.
    bool changed = true;
    while (changed) {
        changed = false;
        for (auto& [caller, i, callee] : calls) {
            // Calls from a caller that is not Usable, or from a line it never reaches, mark
            // nothing. Reachable and OnCycle come from AnalyseProgram, which must have run on the
            // caller first.
            if (!caller->Usable || !caller->Reachable[i]) continue;
            if (!caller->OnCycle[i] && !caller->Repeated) continue;
            auto it = T.Programs.find(callee);
            if (it != T.Programs.end() && !it->second.Repeated) {
                it->second.Repeated = true;
                changed = true;
            }
        }
    }
}

} // namespace corlancheck
