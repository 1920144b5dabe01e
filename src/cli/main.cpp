// vellox-cli: the collection engine from a terminal (see cli_app.h for the commands).
#include <unistd.h>

#include <iostream>

#include "cli/cli_app.h"

int main(int argc, char** argv) {
  return vellox::runCli(argc, argv, {std::cout, std::cerr, isatty(STDERR_FILENO) == 1});
}
