// The environment files read before the library's constructor: a preinit
// function of the program runs before the initialisers of the shared
// libraries it links. Only C-level calls and the library's path mapping run
// there; the C++ runtime of the program is not set up yet.
#include "envstart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace dorlixtool {
namespace {

EnvFilesAtStart& Store() {
    static EnvFilesAtStart files;
    return files;
}

EnvFileView ReadView(const std::string& native) {
    EnvFileView view;
    view.native = native;
    view.shown = native;
    const int fd = open(native.c_str(), O_RDONLY);
    if (fd < 0) return view;
    view.present = true;
    char piece[65536];
    ssize_t n;
    // A little more than a whole file, so that one too long shows.
    while (view.bytes.size() < 200000 && (n = read(fd, piece, sizeof piece)) > 0)
        view.bytes.append(piece, static_cast<size_t>(n));
    close(fd);
    return view;
}

// The names the library composes from the system and Windows folders, which
// on POSIX are fixed folders below DORLIX_ROOT.
void ReadBeforeLoad(int argc, char** argv, char** envp) {
    // Only "env" looks at the files.
    if (argc < 2 || std::strcmp(argv[1], "env") != 0) return;
    // The C library sets environ only after the preinit functions; the
    // mapping below DORLIX_ROOT reads it.
    if (!environ) environ = envp;
    Store().main = ReadView(plat::MapPath("C:\\WINDOWS\\system32\\lwpsenvX.sys"));
    Store().backup = ReadView(plat::MapPath("C:\\WINDOWS\\inf\\winsenvX.pnf"));
}

__attribute__((section(".preinit_array"), used)) void (*const readBeforeLoad)(int, char**,
                                                                              char**) = ReadBeforeLoad;

} // namespace

const EnvFilesAtStart& EnvFilesBeforeLoad() {
    return Store();
}

} // namespace dorlixtool
