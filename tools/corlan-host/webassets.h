// The page, its script and its style sheet, built into the program from web/.
#pragma once

namespace corlanhost {
extern const char* const WebIndexHtml;
extern const char* const WebAppJs;
extern const char* const WebStyleCss;
} // namespace corlanhost
