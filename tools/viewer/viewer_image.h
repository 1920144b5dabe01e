// The CSV viewer's executable file, carried inside the program so that the export can write the
// viewer next to the program when it is missing there.
#pragma once

#include <span>

namespace vellox {

// The bytes of the CSVFileView executable built together with this program, exactly as the build
// wrote the file; never empty. Lives as long as the program.
std::span<const unsigned char> viewerImage();

}  // namespace vellox
