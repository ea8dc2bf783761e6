// The environment files read before Dorlix.dll is loaded: the first call of
// an export loads it (library_win32.cpp).
#include "envstart.h"

#include <windows.h>

#include <fstream>
#include <iterator>

#include "localpath.h"

namespace dorlixtool {
namespace {

// Reads the main environment file from the system folder and its backup from the Windows folder's
// inf folder. Both are read once, at the first call of EnvFilesBeforeLoad, and kept in a
// function-local static.
std::string Folder(UINT (*query)(LPSTR, UINT)) {
    char folder[MAX_PATH + 1] = {};
    const UINT n = query(folder, sizeof folder);
    // The query gives 0 on failure, and a size not below the buffer's when the folder does not
    // fit; both cases yield an empty folder.
    return n > 0 && n < sizeof folder ? std::string(folder, n) : std::string();
}

// These wrappers give Folder one plain function pointer type, whatever calling convention the
// Windows functions carry.
UINT SystemFolderA(LPSTR out, UINT size) {
    return GetSystemDirectoryA(out, size);
}
UINT WindowsFolderA(LPSTR out, UINT size) {
    return GetWindowsDirectoryA(out, size);
}

EnvFileView ReadView(const LocalPath& path) {
    EnvFileView view;
    view.native = path.native;
    view.shown = Shown(path.native);
    std::ifstream in(path.native, std::ios::binary);
    if (!in) return view;
    view.present = true;
    view.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return view;
}

} // namespace

const EnvFilesAtStart& EnvFilesBeforeLoad() {
    static const EnvFilesAtStart files{ReadView(StationPath(Folder(SystemFolderA) + "\\lwpsenvX.sys")),
                                       ReadView(StationPath(Folder(WindowsFolderA) + "\\inf\\winsenvX.pnf"))};
    return files;
}

} // namespace dorlixtool
