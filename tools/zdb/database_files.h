// The three files of a database, found beside each other and read whole into memory. zdb
// never writes them.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zent::zdb {

struct DatabaseFiles {
  std::string stem;                     // host path of the database without "1.qdx"
  std::array<std::string, 3> paths;     // host paths of the files found ("" when missing)
  std::array<bool, 3> present{};
  std::array<std::vector<uint8_t>, 3> bytes;

  const std::vector<uint8_t>& catalog() const { return bytes[0]; }
  const std::vector<uint8_t>& rows() const { return bytes[1]; }
  const std::vector<uint8_t>& keys() const { return bytes[2]; }
};

// `arg` names the database: its stem (the path without 1.qdx) or one of its files. Each
// file <stem>N.qdx is looked up in the stem's directory without regard to letter case (the
// exact name first). False with a message when file 1 is missing, or a file that exists
// cannot be read; missing files 2 and 3 are left for the checks to judge.
bool load_database_files(const std::string& arg, DatabaseFiles& out, std::string& error);
// The two halves of load_database_files: the files found (paths only), then read.
bool find_database_files(const std::string& arg, DatabaseFiles& out, std::string& error);
bool read_database_files(DatabaseFiles& files, std::string& error);

}  // namespace zent::zdb
