// dorlix: command-line access to the station library for technicians.
#include "command.h"
#include "terminal.h"

#include <cstdio>
#include <map>

namespace dorlixtool {
namespace {
// Dispatches the tool's commands through a table that each Registration fills. The table is a
// function-local static, so registrations that run during static initialization in other files
// find it built, whatever their order. main removes the command word and sends help words to Help.
// Any other word goes to its handler with the remaining arguments. Because the table is a
// std::map, the usage list comes out in word order.
struct Entry {
    const char* synopsis;
    const char* help;
    Handler handler;
};
std::map<std::string, Entry>& Table() {
    static std::map<std::string, Entry> table;
    return table;
}
} // namespace

Registration::Registration(const char* word, const char* synopsis, const char* help, Handler handler) {
    // A second registration of the same word replaces the first.
    Table()[word] = Entry{synopsis, help, handler};
}
} // namespace dorlixtool

namespace {

void Overview(std::FILE* to) {
    std::fprintf(to, "usage:\n");
    for (const auto& [word, entry] : dorlixtool::Table())
        std::fprintf(to, "  dorlix %s\n", entry.synopsis);
    std::fprintf(to, "  dorlix help <command>\n\n"
                     "Exit codes: 0 done, 1 failed or damaged input, 2 a refused command line.\n");
}

bool IsHelpWord(const std::string& word) {
    return word == "-h" || word == "--help" || word == "help";
}

int Help(const std::vector<std::string>& args) {
    if (args.empty()) {
        Overview(stdout);
        return 0;
    }
    const auto it = dorlixtool::Table().find(args[0]);
    if (args.size() > 1 || it == dorlixtool::Table().end()) {
        std::fprintf(stderr, "dorlix help: no command '%s'\n", args[0].c_str());
        Overview(stderr);
        return 2;
    }
    std::printf("usage: dorlix %s\n\n%s", it->second.synopsis, it->second.help);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = dorlixtool::TerminalArguments(argc, argv);
    if (args.empty()) {
        Overview(stderr);
        return 2;
    }
    const std::string word = args[0];
    args.erase(args.begin());
    if (IsHelpWord(word)) return Help(args);
    const auto it = dorlixtool::Table().find(word);
    if (it == dorlixtool::Table().end()) {
        std::fprintf(stderr, "dorlix: unknown command '%s'\n", word.c_str());
        Overview(stderr);
        return 2;
    }
    // Only a lone -h or --help after the command shows its help; with more arguments the handler
    // gets them all.
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) return Help({word});
    return it->second.handler(args);
}
