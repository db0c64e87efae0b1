// Where exported tables go: one implementation per format.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "tools/zdb/export_values.h"

namespace zent::zdb {

struct ExportColumn {
  std::string name;
  int data_type = 0;
  bool keyed = false;
};

class ExportSink {
 public:
  virtual ~ExportSink() = default;
  // Each false with `error` ("FILE: reason") set: the export stops.
  virtual bool begin_table(const std::string& name, const std::vector<ExportColumn>& columns, std::string& error) = 0;
  virtual bool row(const std::vector<Cell>& cells, std::string& error) = 0;
  virtual bool end_table(std::string& error) = 0;
  // A view over the written tables as a SELECT (only formats that hold views are given one).
  virtual bool view(const std::string& name, const std::string& select, std::string& error) {
    error = name + ": this format holds no views";
    return false;
  }
  // Makes the written result visible (the SQLite file renamed into place).
  virtual bool finish(std::string& error) = 0;
};

std::unique_ptr<ExportSink> sqlite_sink(const std::string& path, std::string& error);
std::unique_ptr<ExportSink> csv_sink(const std::string& dir, std::string& error);

}  // namespace zent::zdb
