// The clean-up page opens its list through this: the list the user named (--list) in place of the one beside
// the program, and a note of whether it could be opened, which the page itself only shows as an empty grid.
#pragma once

#include <string>

#include "app/host.h"

namespace xl::console {

class ChosenList final : public ListDatabase {
  public:
    // `file` empty: the list the page asks for.
    ChosenList(ListDatabase& database, std::string file) : database_(database), file_(std::move(file)) {}

    bool open(std::string_view path, std::string_view alias) override {
        opened_ = file_.empty() ? std::string(path) : file_;
        ok_ = database_.open(opened_, alias);
        return ok_;
    }
    int recordCount() override { return database_.recordCount(); }
    bool goToRecord(int record) override { return database_.goToRecord(record); }
    std::string field(int field) override { return database_.field(field); }

    const std::string& opened() const { return opened_; }  // the file last opened, "" before any
    bool openedOk() const { return ok_; }

  private:
    ListDatabase& database_;
    std::string file_;
    std::string opened_;
    bool ok_ = false;
};

}  // namespace xl::console
