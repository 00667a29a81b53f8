// What the command-line tests share: a run's exit status and output, and whole
// files read and written in one call.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zentrik::test {

struct CliRun {
  int status = -1;
  std::string out, err;
};

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> Bytes(const std::filesystem::path& path) {
  const std::string s = Slurp(path);
  return {s.begin(), s.end()};
}

inline void Put(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Runs a shell command with its standard error sent to a scratch file in folder:
// the exit status (-1 when it did not exit), standard output and standard error.
inline CliRun RunCommand(std::string command, const std::filesystem::path& folder) {
  const std::filesystem::path err = folder / "stderr.txt";
  command += " 2>'" + err.string() + "'";
  CliRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = Slurp(err);
  std::filesystem::remove(err);
  return run;
}

}  // namespace zentrik::test
