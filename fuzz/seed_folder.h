// The seed makers' one argument: the folder their seeds are written to.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vantor::fuzz {

// The folder named on the command line; without exactly one, a usage line and exit status 2.
inline std::string SeedFolder(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    std::exit(2);
  }
  return argv[1];
}

}  // namespace vantor::fuzz
