/*
 * Serves records parsed from a list file. open loads the whole file into records_, goToRecord
 * selects one, and field reads from the selected one; records and fields both count from 1, and a
 * current_ of 0 means none is selected.
 */
#include "host/fake/database.h"

#include <iconv.h>

#include "app/list_file.h"
#include "host/fake/failures.h"
#include "host/fake/files.h"

namespace xl::fake {

namespace {

// The system's converter, as the Windows host uses its own: GBK bytes to UTF-8, strictly.
std::optional<std::string> gbkToUtf8(std::string_view bytes) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // A two-byte GBK character usually takes three bytes in UTF-8 and an ASCII one stays at one,
    // so doubling leaves room.
    std::string in(bytes), out(bytes.size() * 2 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    const bool ok =
        iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    if (!ok) return std::nullopt;
    // outLeft is the unused tail, cut off here.
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

bool FakeDatabase::open(std::string_view path, std::string_view) {
    const bool refused = failures_.fails(HostCall::DatabaseOpen, path);
    std::optional<std::string> bytes = refused ? std::nullopt : files_.readAll(path);
    auto records = bytes ? listfile::parse(*bytes, gbkToUtf8) : std::nullopt;
    std::lock_guard lock(mu_);
    // Emptied before the result is checked, so a failed open leaves no records of the previous
    // file.
    records_.clear();
    current_ = 0;
    if (!records) return false;
    records_ = std::move(*records);
    return true;
}

int FakeDatabase::recordCount() {
    std::lock_guard lock(mu_);
    return static_cast<int>(records_.size());
}

bool FakeDatabase::goToRecord(int record) {
    std::lock_guard lock(mu_);
    // A refused number keeps the earlier selection.
    if (record < 1 || record > static_cast<int>(records_.size())) return false;
    current_ = record;
    return true;
}

std::string FakeDatabase::field(int field) {
    std::lock_guard lock(mu_);
    if (current_ < 1) return {};
    const auto& fields = records_[static_cast<std::size_t>(current_ - 1)];
    return field >= 1 && field <= static_cast<int>(fields.size())
               ? fields[static_cast<std::size_t>(field - 1)]
               : "";
}

}  // namespace xl::fake
