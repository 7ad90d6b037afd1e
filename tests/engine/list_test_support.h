#pragma once
// Shared by the list tests and their helper program.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korvane::testing {

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The two contents the crash helper writes in turn; of different lengths, so a cut file
// can be told from either.
inline std::vector<std::string> CrashLinesA() {
  std::vector<std::string> lines;
  for (int i = 0; i < 4000; ++i) lines.push_back("10." + std::to_string(i / 256) + "." +
                                                 std::to_string(i % 256) + ".1");
  return lines;
}
inline std::vector<std::string> CrashLinesB() {
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) lines.push_back("host-b-" + std::to_string(i));
  lines.push_back("=10.0.0.1" + std::string(40, ' ') + "10.0.0.254");
  return lines;
}

}  // namespace korvane::testing
