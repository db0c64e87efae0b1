// The CSV form: DIR/TABLE.csv per table, RFC 4180 (CR LF line ends, fields with a comma, a
// quote or a line break quoted, quotes doubled), UTF-8, a header row of the column names. A
// null is an empty field; an empty text is "" so that the two stay apart.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tools/common/write_file.h"
#include "tools/zdb/export_sink.h"

namespace zent::zdb {

namespace {

void append_field(std::string& out, const std::string& text, bool always_quote) {
  if (!always_quote && text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

// A file name for a table: characters a path would take apart become '_'.
std::string file_name(const std::string& table) {
  std::string out = table;
  for (char& ch : out)
    if (ch == '/' || ch == '\\' || ch == '\0') ch = '_';
  return out + ".csv";
}

class CsvSink : public ExportSink {
 public:
  explicit CsvSink(std::string dir) : dir_(std::move(dir)) {}

  bool open(std::string& error) {
    struct stat st {};
    if (::stat(dir_.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return true;
      error = dir_ + ": " + std::strerror(ENOTDIR);
      return false;
    }
    if (::mkdir(dir_.c_str(), 0755) == 0) return true;
    error = dir_ + ": " + std::strerror(errno);
    return false;
  }

  bool begin_table(const std::string& name, const std::vector<ExportColumn>& columns, std::string& error) override {
    path_ = dir_ + "/" + file_name(name);
    text_.clear();
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i) text_ += ',';
      append_field(text_, columns[i].name, false);
    }
    text_ += "\r\n";
    return true;
  }

  bool row(const std::vector<Cell>& cells, std::string& error) override {
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i) text_ += ',';
      if (cells[i].kind != Cell::Null) append_field(text_, cells[i].text, cells[i].text.empty());
    }
    text_ += "\r\n";
    return true;
  }

  bool end_table(std::string& error) override {
    if (tool::write_file_replacing(path_, std::vector<uint8_t>(text_.begin(), text_.end()), error)) return true;
    error = path_ + ": " + error;
    return false;
  }

  bool finish(std::string& error) override { return true; }

 private:
  std::string dir_, path_, text_;
};

}  // namespace

std::unique_ptr<ExportSink> csv_sink(const std::string& dir, std::string& error) {
  auto sink = std::make_unique<CsvSink>(dir);
  if (!sink->open(error)) return nullptr;
  return sink;
}

}  // namespace zent::zdb
