// Writes a generated export for looking at the viewer by hand:
//   viewer_sample_csv ROWS FILE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "testing/sample_export.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ROWS FILE\n", argv[0]);
    return 2;
  }
  const std::string csv = vellox::viewer::testing::sampleExport(std::atoi(argv[1]));
  std::ofstream out(argv[2], std::ios::binary);
  out.write(csv.data(), static_cast<std::streamsize>(csv.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
