// What the exports that keep settings in the registry share.
#pragma once
#include <string>

namespace dorlix {
// Creates the key below root (or opens it) and sets the text value name
// ("" the default value) to text, stored with its terminating NUL as other
// programs expect to read it. false when either step fails.
bool WriteRegText(void* root, const std::string& subkey, const char* name, const std::string& text);
} // namespace dorlix
