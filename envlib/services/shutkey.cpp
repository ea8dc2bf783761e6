// CreateShutKey: the file association of an extension, as the shell reads
// it from the classes root: the extension names a class, and the class
// gives the icon and the command that opens such a file.
#include <cstring>
#include <string>

#include "core/export.h"
#include "dorlix.h"
#include "services/registry.h"

extern "C" DORLIX_API int DORLIX_CALL CreateShutKey(const char* pattern, const char* program, int icon) {
    return dorlix::Guarded(0, [&] {
        // "*.ext": anything shorter names no extension.
        if (!pattern || !program || std::strlen(pattern) < 3) return 0;
        const std::string extension = pattern + 1;                       // ".dat"
        const std::string className = std::string(pattern + 2) + "File"; // "datFile"
        void* const classes = DORLIX_HKEY_CLASSES_ROOT;
        const bool done = dorlix::WriteRegText(classes, extension, "", className) &&
                          dorlix::WriteRegText(classes, className + "\\DefaultIcon", "",
                                               std::string(program) + "," + std::to_string(icon)) &&
                          dorlix::WriteRegText(classes, className + "\\Shell\\open\\command", "",
                                               std::string(program) + " \"%1\" ");
        return done ? 1 : 0;
    });
}
