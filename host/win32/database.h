// The list database: a list file read whole when it is opened (format: app/list_file.h).
#pragma once

#include <mutex>

#include "app/host.h"
#include "app/list_file.h"

namespace xl::win32 {

class Win32Database final : public ListDatabase {
  public:
    explicit Win32Database(Files& files) : files_(files) {}
    bool open(std::string_view path, std::string_view alias) override;
    int recordCount() override;
    bool goToRecord(int record) override;
    std::string field(int field) override;

  private:
    Files& files_;
    std::mutex mu_;
    std::vector<listfile::Record> records_;
    int current_ = 0;  // 1-based; 0: none
};

}  // namespace xl::win32
