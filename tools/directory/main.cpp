// vellox-directory: the substitute directory service as a program (see command_line.h for its
// options).
#include <iostream>

#include "command_line.h"
#include "directory_service.h"

int main(int argc, char** argv) {
  using namespace vellox::directory;
  CommandLine commandLine = readCommandLine(argc, argv, std::cout, std::cerr);
  if (!commandLine.options) return commandLine.exitCode;
  ServiceOptions& options = *commandLine.options;
  options.log = [](const std::string& line) { std::cerr << "vellox-directory: " << line << std::endl; };

  DirectoryService service(options);
  if (!service.run()) {
    std::cerr << "vellox-directory: cannot listen on 127.0.0.1:" << options.port << std::endl;
    return 1;
  }
  return 0;
}
