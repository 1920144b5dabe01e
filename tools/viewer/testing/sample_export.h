// Generated exports, shaped like the program's own: the six default columns (name, region,
// address, contact person, contact text, business line) with realistic Chinese values, GBK
// bytes, CR LF between rows and no line break at the end. A few values hold commas (written as
// full stops, as the export does), double quotes or line breaks (quoted, as the export does), and
// some are empty. Deterministic: the same row count gives the same bytes.
#pragma once

#include <string>

namespace vellox::viewer::testing {

std::string sampleExport(int rows);

}  // namespace vellox::viewer::testing
