// corlan-check [options] <run directory | program file>...
// Exit status: 0 clean, 1 warnings only, 2 errors (or warnings with --werror),
// 3 the checker could not run.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "checker.h"
#include "report.h"

#ifndef VZ5_VERSION
// Used when the build defines no VZ5_VERSION; --version then prints "corlan-check 0", and the
// report writers carry the same fallback.
#define VZ5_VERSION "0"
#endif

namespace {

// Codes 1 and 2 are picked from the finding counts after the check has run; code 3 covers every
// failure before a report exists or while it is written, bad options included.
constexpr int EXIT_CLEAN = 0;
constexpr int EXIT_WARNINGS = 1;
constexpr int EXIT_ERRORS = 2;
constexpr int EXIT_CANNOT_RUN = 3;

// Printed only for --help, which exits 0; a usage error prints just its reason and a pointer to
// --help.
const char USAGE[] = "usage: corlan-check [options] <run directory | program file>...\n"
                     "Checks the PLC programs of a Corlan run directory (plc1/ .. plc8/, CalibTab.ini,\n"
                     "userinfo.txt), or single program files, the way the controller reads and runs them.\n"
                     "\n"
                     "  --rack FILE         the cards, from a rack file of the simulated rack\n"
                     "  --slots LIST|FILE   the cards as the scan finds them: \"2=0x83,5=0x81\", or a file\n"
                     "                      holding Corlan's start-up lines \"CardID: 0x83 SlotID: 2 ...\"\n"
                     "  --tasks N           PLC tasks the controller runs (1-8); default: the rack's, else\n"
                     "                      the task folders present\n"
                     "  --format FORM       gcc (default), json or sarif\n"
                     "  -o, --output FILE   write the report to FILE instead of standard output\n"
                     "  --werror            warnings count as errors for the exit status\n"
                     "  --version, --help\n"
                     "\n"
                     "Exit status: 0 no findings, 1 warnings only, 2 errors, 3 the checker could not run.\n"
                     "Every finding code is described in docs/plc-check.md.\n";

// The reason goes to standard error, so standard output carries only a report, help or version. It
// returns 3, so each caller can write "return CannotRun(...)".
int CannotRun(const std::string& Why) {
    std::cerr << "corlan-check: " << Why << "\n"
              << "Try 'corlan-check --help'.\n";
    return EXIT_CANNOT_RUN;
}

// The value of an option given as "--name value" or "--name=value".
bool OptionValue(int argc, char** argv, int& i, const char* Name, std::string& Value, std::string& Error) {
    // Matches by prefix first: "--rackfile" passes the strncmp for "--rack" and is then turned
    // away by the check after '=', so it falls through to the next option.
    size_t n = strlen(Name);
    if (strncmp(argv[i], Name, n) != 0) return false;
    // "--rack=x" yields "x"; "--rack=" yields an empty value, which this function accepts and
    // leaves to the caller to judge.
    if (argv[i][n] == '=') {
        Value = argv[i] + n + 1;
        return true;
    }
    if (argv[i][n] != '\0') return false;
    // Returns true with Error set, so the caller stops on this option instead of trying the other
    // names or calling it unknown.
    if (i + 1 >= argc) {
        Error = std::string(Name) + " needs a value";
        return true;
    }
    // Takes the next argument even when it starts with '-', and advances the caller's loop index
    // so the loop does not also read it as a path.
    Value = argv[++i];
    return true;
}

} // namespace

int main(int argc, char** argv) {
    corlancheck::Options opt;
    corlancheck::Format format = corlancheck::Format::Gcc;
    std::string output;
    bool werror = false, endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value, error;
        // Anything not starting with '-', a lone "-", an empty argument, and every argument after
        // "--" are paths, so a path that starts with '-' can follow "--".
        if (endOfOptions || arg.empty() || arg[0] != '-' || arg == "-") {
            opt.Paths.push_back(arg);
        } else if (arg == "--") {
            endOfOptions = true;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << USAGE;
            return EXIT_CLEAN;
        } else if (arg == "--version") {
            std::cout << "corlan-check " << VZ5_VERSION << "\n";
            return EXIT_CLEAN;
        } else if (arg == "--werror") {
            werror = true;
        } else if (OptionValue(argc, argv, i, "--rack", value, error)) {
            if (!error.empty()) return CannotRun(error);
            opt.RackFile = value;
        } else if (OptionValue(argc, argv, i, "--slots", value, error)) {
            if (!error.empty()) return CannotRun(error);
            opt.Slots = value;
        } else if (OptionValue(argc, argv, i, "--tasks", value, error)) {
            if (!error.empty()) return CannotRun(error);
            char* end = nullptr;
            // strtol with the end check turns away "3x" (end points at 'x') and "09" (9 is above
            // 8); the empty test covers "--tasks=".
            long n = strtol(value.c_str(), &end, 10);
            if (value.empty() || *end || n < 1 || n > 8)
                return CannotRun("--tasks takes a number of tasks from 1 to 8");
            opt.Tasks = static_cast<int>(n);
        } else if (OptionValue(argc, argv, i, "--format", value, error)) {
            if (!error.empty()) return CannotRun(error);
            if (value == "gcc")
                format = corlancheck::Format::Gcc;
            else if (value == "json")
                format = corlancheck::Format::Json;
            else if (value == "sarif")
                format = corlancheck::Format::Sarif;
            else
                return CannotRun("unknown output form '" + value + "' (gcc, json or sarif)");
        } else if (OptionValue(argc, argv, i, "--output", value, error) ||
                   OptionValue(argc, argv, i, "-o", value, error)) {
            if (!error.empty()) return CannotRun(error);
            output = value;
        } else {
            return CannotRun("unknown option " + arg);
        }
    }
    // Checked only after the loop, so --help and --version work without any path.
    if (opt.Paths.empty()) return CannotRun("no run directory or program file given");

    corlancheck::Result result;
    std::string error;
    // Check returns false only when the checker cannot run; findings alone never make it fail.
    if (!corlancheck::Check(opt, result, error)) return CannotRun(error);

    // Errors decide first. For example, 0 errors and 3 warnings give 1, or 2 with --werror; any
    // error gives 2.
    int status = result.Findings.Errors() > 0     ? EXIT_ERRORS
                 : result.Findings.Warnings() > 0 ? (werror ? EXIT_ERRORS : EXIT_WARNINGS)
                                                  : EXIT_CLEAN;
    // The output file is opened only after a successful check, so a failed check leaves an
    // existing file untouched. The status is computed before this point because SARIF embeds it.
    std::ofstream file;
    if (!output.empty()) {
        file.open(output, std::ios::binary | std::ios::trunc);
        if (!file) return CannotRun("cannot write " + output + ": " + strerror(errno));
    }
    std::ostream& out = output.empty() ? std::cout : file;
    switch (format) {
    case corlancheck::Format::Gcc:
        corlancheck::WriteGcc(out, result);
        break;
    case corlancheck::Format::Json:
        corlancheck::WriteJson(out, result);
        break;
    case corlancheck::Format::Sarif:
        corlancheck::WriteSarif(out, result, status);
        break;
    }
    // Flushing before the state test catches write failures that buffering would otherwise hide.
    // Such a failure exits with 3 even when the findings alone would give 0, 1 or 2.
    out.flush();
    if (!out) return CannotRun("cannot write the report");
    return status;
}
