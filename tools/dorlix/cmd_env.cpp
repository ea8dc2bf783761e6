// dorlix env: show and change the station environment record.
//
// The record holds GB2312 texts; they are shown in the terminal's character
// set and values typed on the command line are taken in that set and stored
// as GB2312. The files are checked byte for byte as they were before the
// library loaded them, so that damage is reported even where it repaired it.
#include "command.h"
#include "dorlix.h"
#include "envfilecheck.h"
#include "envstart.h"
#include "envvalues.h"
#include "localpath.h"
#include "terminal.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "args.h"
#include "env/envrecord.h"

namespace {

using namespace dorlixtool;

// Bounds every item index used on the record; FindItem refuses any index outside 0 to ITEM_COUNT -
// 1.
constexpr int ITEM_COUNT = dorlix::ENV_ITEM_COUNT;

// One item copied out as strings; value, label and key stay GB2312 bytes until printed.
struct Item {
    std::string value, label, key;
    int32_t type = 0;
};

// Stops at the first zero byte or at size, so a field filled to its end without a terminator is
// still read within bounds.
std::string Text(const char* p, size_t size) {
    return std::string(p, strnlen(p, size));
}

// Views the byte buffer as the record, so rec must hold at least sizeof(dorlix::SysEnvRecord)
// bytes, as ReadRecord and DefaultValue allocate; the reference lives only while rec is not
// resized.
dorlix::SysEnvItem& ItemAt(std::vector<char>& rec, int i) {
    return reinterpret_cast<dorlix::SysEnvRecord*>(rec.data())->items[i];
}

Item ItemOf(std::vector<char>& rec, int i) {
    const dorlix::SysEnvItem& raw = ItemAt(rec, i);
    return {Text(raw.value, sizeof raw.value), Text(raw.label, sizeof raw.label),
            Text(raw.key, sizeof raw.key), raw.type};
}

// One line per damaged spot, with the name of the file as shown to the user.
void ReportDamage(const EnvFileView& file, const std::vector<EnvDamage>& damage) {
    for (const EnvDamage& d : damage)
        std::fprintf(stderr, "dorlix env: %s is damaged at offset %zu: %s\n", file.shown.c_str(), d.offset,
                     d.what.c_str());
}

// The environment files as they were when the tool started: their damage on
// standard error, and what the library did about it when it loaded them.
// true when both were whole (or not there yet).
bool CheckEnvFiles() {
    // The bytes as captured before the library loaded them; a file that was absent is not checked.
    const EnvFilesAtStart& at = EnvFilesBeforeLoad();
    int cut = 0;
    const std::vector<EnvDamage> mainDamage =
        at.main.present ? CheckEnvFile(at.main.bytes, cut) : std::vector<EnvDamage>();
    const std::vector<EnvDamage> backupDamage =
        at.backup.present ? CheckEnvFile(at.backup.bytes, cut) : std::vector<EnvDamage>();
    ReportDamage(at.main, mainDamage);
    ReportDamage(at.backup, backupDamage);
    // A present main file the library rejects was replaced by the backup when that one was taken,
    // else by defaults; a rejected backup beside a taken main was rewritten from the main.
    if (at.main.present && !LibraryTakes(at.main)) {
        if (LibraryTakes(at.backup))
            std::fprintf(stderr, "dorlix env: the library put the backup %s in its place\n",
                         at.backup.shown.c_str());
        else
            std::fprintf(stderr,
                         "dorlix env: the backup was no better: the library made a new environment of its "
                         "defaults in place of %s\n",
                         at.main.shown.c_str());
    } else if (at.backup.present && !LibraryTakes(at.backup) && LibraryTakes(at.main)) {
        std::fprintf(stderr, "dorlix env: the library wrote the backup again from %s\n",
                     at.main.shown.c_str());
    }
    // Only the damage found decides the result; what the library did is reported but does not
    // change it, and absent files count as whole.
    return mainDamage.empty() && backupDamage.empty();
}

bool ReadRecord(std::vector<char>& rec) {
    const int size = GetSysEnvStrSize();
    // A size other than the record's means the library cannot give the record; rec stays
    // untouched.
    if (size != static_cast<int>(sizeof(dorlix::SysEnvRecord))) {
        std::fprintf(stderr, "dorlix env: the library is not ready\n");
        return false;
    }
    rec.assign(static_cast<size_t>(size), '\0');
    GetSysEnv(rec.data());
    return true;
}

// The item named by its index or its key (first match, any case); -1 after a refusal.
int FindItem(std::vector<char>& rec, const std::string& command, const std::string& name) {
    const char* allowed =
        "an index from 0 to 299, or a key such as GasPortPath ('dorlix env list' shows them)";
    long long n = 0;
    // A number is tried first, so "0x10" means index 16 and a negative number is out of range
    // rather than looked up as a key.
    if (ParseWhole(name, n)) {
        if (n >= 0 && n < ITEM_COUNT) return static_cast<int>(n);
        Refuse(command, "item", name, "is out of range", allowed);
        return -1;
    }
    // Keys compare without regard to case and the lowest index wins, so a duplicate key reaches
    // its later item only by index.
    for (int i = 0; i < ITEM_COUNT; ++i)
        if (strcasecmp(ItemOf(rec, i).key.c_str(), name.c_str()) == 0) return i;
    Refuse(command, "item", name, "is no item's key", allowed);
    return -1;
}

void PrintItem(int i, const Item& item) {
    // Label and value are converted from GB2312 for the terminal; the key is printed as stored.
    std::printf("%3d  %-22s %2d  %s = %s\n", i, item.key.c_str(), item.type, ToTerminal(item.label).c_str(),
                ToTerminal(item.value).c_str());
}

int List() {
    // The files are checked first, and every item is still listed when they were damaged; damage
    // only turns the exit code into 1.
    const bool whole = CheckEnvFiles();
    std::vector<char> rec;
    if (!ReadRecord(rec)) return 1;
    for (int i = 0; i < ITEM_COUNT; ++i)
        PrintItem(i, ItemOf(rec, i));
    return whole ? 0 : 1;
}

int Get(const std::string& name) {
    const bool whole = CheckEnvFiles();
    std::vector<char> rec;
    if (!ReadRecord(rec)) return 1;
    const int i = FindItem(rec, "env get", name);
    // A refused item returns 2 even when the files were also damaged.
    if (i < 0) return REFUSED;
    std::printf("%s\n", ToTerminal(ItemOf(rec, i).value).c_str());
    return whole ? 0 : 1;
}

std::string DefaultValue(int i) {
    // A fresh zeroed record filled with the library's defaults; only item i is used.
    std::vector<char> defaults(sizeof(dorlix::SysEnvRecord), '\0');
    GetDefaultSysEnv(defaults.data());
    return ItemOf(defaults, i).value;
}

int Set(const std::string& name, const std::string& value) {
    // Before the first export: the library then loads the files.
    EnvFilesBeforeLoad();
    std::vector<char> rec;
    if (!ReadRecord(rec)) return 1;
    const int i = FindItem(rec, "env set", name);
    if (i < 0) return REFUSED;
    std::string gb;
    // The typed value is converted to GB2312 first, since the length and the rules below are
    // judged on the stored bytes.
    if (!FromTerminal(value, gb))
        return Refuse("env set", "value", value, "has a character that code page 936 cannot write",
                      "GB2312 characters");
    // The stored bytes must be shorter than the field, leaving room for at least one zero byte
    // after them.
    if (gb.size() >= dorlix::ENV_VALUE_SIZE)
        return Refuse("env set", "value", value, "is " + std::to_string(gb.size()) + " bytes in GB2312",
                      "at most 255 bytes");
    const Item item = ItemOf(rec, i);
    // An empty fault means the value suits the item; the rule sees the item's index, type, bytes
    // and default.
    const EnvValueRule rule = CheckEnvValue(i, item.type, gb, DefaultValue(i));
    if (!rule.fault.empty())
        return Refuse("env set", "value", value,
                      rule.fault + " for item " + std::to_string(i) + " " + item.key + " (type " +
                          std::to_string(item.type) + ")",
                      rule.allowed);
    // Damage is reported only once the value has passed every check, so a refused value prints no
    // damage lines.
    const bool whole = CheckEnvFiles();
    char* p = ItemAt(rec, i).value;
    // The whole field is cleared so no tail of a longer old value survives after the new bytes.
    std::memset(p, 0, dorlix::ENV_VALUE_SIZE);
    std::memcpy(p, gb.data(), gb.size());
    if (SaveSysEnv(rec.data(), 0) != 1) {
        std::fprintf(stderr, "dorlix env: the environment file cannot be written\n");
        return 1;
    }
    // Read back so the printed value is the one stored, which the library may have changed, for
    // example by upper-casing it.
    if (!ReadRecord(rec)) return 1;
    PrintItem(i, ItemOf(rec, i));
    return whole ? 0 : 1;
}

int Export(const std::string& base) {
    LocalPath path;
    if (!ResolveLocalPath("env export", "base", base, path)) return REFUSED;
    // The library receives the path in its own form; the success message repeats the base as
    // typed.
    if (ExportLWPConfig(path.library.c_str()) != 1) {
        std::fprintf(stderr, "dorlix env export: cannot write %s.LWPENV\n", base.c_str());
        return 1;
    }
    std::printf("%s.LWPENV\n", base.c_str());
    return 0;
}

int Import(const std::string& typed) {
    LocalPath path;
    if (!ResolveLocalPath("env import", "file", typed, path)) return REFUSED;
    std::string bytes;
    // The path must name a regular file read in full; NotAFile describes whatever is there
    // instead.
    if (EntryAt(path.native) != Entry::File || !ReadWholeFile(path.native, bytes)) {
        std::fprintf(stderr, "dorlix env import: %s %s\n", typed.c_str(), NotAFile(EntryAt(path.native)));
        return 1;
    }
    // The export file is checked before the library sees it, and any damage stops the import with
    // nothing written.
    const std::vector<EnvDamage> damage = CheckExportFile(bytes);
    for (const EnvDamage& d : damage)
        std::fprintf(stderr, "dorlix env import: %s is damaged at offset %zu: %s\n", typed.c_str(), d.offset,
                     d.what.c_str());
    if (!damage.empty()) {
        std::fprintf(stderr, "dorlix env import: nothing was imported\n");
        return 1;
    }
    if (ImportLWPConfig(path.library.c_str()) != 1) {
        std::fprintf(stderr, "dorlix env import: the environment file cannot be written\n");
        return 1;
    }
    return 0;
}

int RunEnv(const std::vector<std::string>& args) {
    // Each subcommand needs its exact argument count; anything else prints the usage and returns
    // 2.
    const std::string cmd = args.empty() ? std::string() : args[0];
    if (cmd == "list" && args.size() == 1) return List();
    if (cmd == "get" && args.size() == 2) return Get(args[1]);
    if (cmd == "set" && args.size() == 3) return Set(args[1], args[2]);
    if (cmd == "export" && args.size() == 2) return Export(args[1]);
    if (cmd == "import" && args.size() == 2) return Import(args[1]);
    std::fprintf(stderr,
                 "usage: dorlix env list | get <key|index> | set <key|index> <value> | export <base> | "
                 "import <file>\n");
    return REFUSED;
}

const char HELP[] = "The station environment: 300 items (index, key, type, label, value) in the\n"
                    "environment file of the station's system folder.\n"
                    "\n"
                    "  env list                      every item: index, key, type, label = value\n"
                    "  env get <key|index>           the value of one item\n"
                    "  env set <key|index> <value>   change one item and save; shows it as stored\n"
                    "  env export <base>             write <base>.LWPENV (the record and its MD5)\n"
                    "  env import <file>             store an export file after checking it\n"
                    "\n"
                    "Keys match without regard to case; the first item with the key is taken\n"
                    "(199 and 225 are both DisRunDrvPath: use the index for 225). A value must\n"
                    "suit its item: ports COM-1 or COMn,baud,NONE|EVEN|ODD,5-8,1|1.5|2; numbers,\n"
                    "number lists, database sources and the special-function settings as the\n"
                    "station programs read them; paths without * ? \" < > |; at most 255 bytes in\n"
                    "GB2312. The library stores values upper-cased except for texts and\n"
                    "database sources. The environment file and its backup are checked as they\n"
                    "were before the library loaded them: damage is reported with its offsets,\n"
                    "with what the library did (a cut or foreign file is replaced by the other\n"
                    "one when that is whole, else by a new environment of the defaults).\n"
                    "\n"
                    "Exit codes: 0 done; 1 a damaged environment file (the command still ran),\n"
                    "a missing or damaged export file, or a file that cannot be written; 2 a\n"
                    "refused item or value.\n";

// A static registration object, so the command is known to the tool before main runs.
const Registration reg("env",
                       "env list | get <key|index> | set <key|index> <value> | export <base> | import <file>",
                       HELP, RunEnv);

} // namespace
