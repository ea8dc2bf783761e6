// The page, its script and its style sheet, built into the program from web/,
// and the charting library the page draws its trends with.
#pragma once

namespace corlanhost {
extern const char* const WebIndexHtml;
extern const char* const WebAppJs;
extern const char* const WebStyleCss;
extern const char* const WebChartJs; // Chart.js from Debian's libjs-chart.js
} // namespace corlanhost
