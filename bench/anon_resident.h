#pragma once

// Private (anonymous) resident memory of a process, from its status file: the heap, the
// driver's textures, the decoded art; file-backed mappings (libraries, fonts) left out.

#include <cstdio>
#include <fstream>
#include <string>

namespace mirkle::bench {

inline double anonResidentMB(const std::string& statusFile = "/proc/self/status") {
  std::ifstream in(statusFile);
  std::string line;
  while (std::getline(in, line)) {
    long kb = 0;
    if (std::sscanf(line.c_str(), "RssAnon: %ld kB", &kb) == 1) {
      return static_cast<double>(kb) / 1024;
    }
  }
  return 0;
}

}  // namespace mirkle::bench
