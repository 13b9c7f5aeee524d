/*
 * Loads a list file into memory and serves it by a 1-based record and field position. A successful
 * goToRecord() must follow each open() before field() returns any text. One mutex guards the
 * records and the position, which all callers share.
 */
#include "host/win32/database.h"

#include <windows.h>

#include "host/win32/text.h"

namespace xl::win32 {

namespace {

// Older lists are GBK (code page 936); the system's converter refuses bytes that are not.
std::optional<std::string> gbkToUtf8(std::string_view bytes) {
    // The converter returns 0 for zero-length input, which the check below would take for a
    // failure.
    if (bytes.empty()) return std::string();
    int n = ::MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                  nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                          wide.data(), n);
    return narrow(wide);
}

}  // namespace

bool Win32Database::open(std::string_view path, std::string_view) {
    std::optional<std::string> bytes = files_.readAll(path);
    auto records = bytes ? listfile::parse(*bytes, gbkToUtf8) : std::nullopt;
    // Locked only after reading and parsing, so other calls need not wait for the disk.
    std::lock_guard lock(mu_);
    // A file that cannot be read or taken as text leaves an empty list.
    records_ = records ? std::move(*records) : std::vector<listfile::Record>{};
    // A position kept from a longer list could index past the end in field().
    current_ = 0;
    return records.has_value();
}

int Win32Database::recordCount() {
    std::lock_guard lock(mu_);
    return static_cast<int>(records_.size());
}

bool Win32Database::goToRecord(int record) {
    std::lock_guard lock(mu_);
    // A refused number leaves the position unchanged: with 3 records, 0 and 4 are refused.
    if (record < 1 || record > static_cast<int>(records_.size())) return false;
    current_ = record;
    return true;
}

std::string Win32Database::field(int field) {
    std::lock_guard lock(mu_);
    if (current_ < 1) return {};
    const listfile::Record& fields = records_[static_cast<std::size_t>(current_ - 1)];
    return field >= 1 && field <= static_cast<int>(fields.size())
               ? fields[static_cast<std::size_t>(field - 1)]
               : "";
}

}  // namespace xl::win32
