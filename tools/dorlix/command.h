// Subcommands of the dorlix tool. Each source file registers its own word:
//   static const dorlixtool::Registration reg("env", "env list | get ...", EnvHelp, RunEnv);
#pragma once
#include <string>
#include <vector>

namespace dorlixtool {

// args: the words after the subcommand word. Returns the process exit code:
// 0 done, 1 failed or damaged input, 2 a refused command line.
using Handler = int (*)(const std::vector<std::string>& args);

struct Registration {
    // synopsis: one line for the overview; help: the text of "dorlix help <word>".
    Registration(const char* word, const char* synopsis, const char* help, Handler handler);
};

} // namespace dorlixtool
