// The list database: a list file read through the files service (GBK text, as the Windows host reads it).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "app/host.h"

namespace xl::fake {

class Failures;
class FakeFiles;

class FakeDatabase final : public ListDatabase {
  public:
    FakeDatabase(const Failures& failures, FakeFiles& files) : failures_(failures), files_(files) {}

    bool open(std::string_view path, std::string_view alias) override;
    int recordCount() override;
    bool goToRecord(int record) override;
    std::string field(int field) override;

  private:
    const Failures& failures_;
    FakeFiles& files_;
    std::mutex mu_;
    std::vector<std::vector<std::string>> records_;
    int current_ = 0;  // 0: none yet
};

}  // namespace xl::fake
