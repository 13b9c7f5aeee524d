// The service record as the restore reads it from %ProgramData%\Xiuling\services.txt (the text, and for some
// inputs the file through the fake host's files, the same reading path as on Windows). A record that is read
// is the one it would be written as: reading, writing and reading again gives the same services in the same
// states. A damaged one is refused as a whole, with a reason, and nothing of it reaches the restore.
//
// The input is the file's bytes, or (first byte odd) lines built from the program's own service names and the
// record's words, so most inputs come close to a good record and the fuzzer probes its edges.
#include <cstdint>
#include <string>
#include <vector>

#include "host/fake/fake_host.h"
#include "services/record_file.h"
#include "services/service_record.h"
#include "services/tables.h"
#include "tests/fuzz/check.h"

namespace {

using xl::fuzz::shown;

constexpr std::string_view kRecord = "C:\\ProgramData\\Xiuling\\services.txt";

std::vector<std::string> serviceNames() {
    std::vector<std::string> names;
    for (const xl::TierTable& tier : xl::tiersInOrder())
        for (const xl::ServiceEntry& entry : tier.entries) names.emplace_back(entry.keyName);
    return names;
}

// One byte a word: a service's name (as spelt, or shouted), a field of the record, a separator.
std::string spelt(std::string_view bytes) {
    static const std::vector<std::string> names = serviceNames();
    static const std::string_view words[] = {"\t",
                                             "\n",
                                             "\r\n",
                                             "boot",
                                             "system",
                                             "auto",
                                             "demand",
                                             "disabled",
                                             "yes",
                                             "no",
                                             "running",
                                             "stopped",
                                             "2026-12-13T04:05:06Z",
                                             "# note",
                                             " ",
                                             "\xEF\xBB\xBF",
                                             "x"};
    std::string out;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 128) {
            out += words[b % std::size(words)];
        } else {
            std::string name = names[b % names.size()];
            if (b & 0x40)
                for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            out += name;
        }
    }
    return out;
}

std::string describe(const std::vector<xl::RecordedService>& services) {
    std::string out;
    for (const auto& s : services)
        out += s.keyName + " " + std::to_string(static_cast<int>(s.state.startType)) +
               (s.state.delayed ? "d" : "") + (s.state.running ? "r" : "") + " " + s.recordedAt + "\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static xl::fake::FakeHost fake;
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    if (raw.empty()) return 0;
    const std::string bytes = raw[0] & 1 ? spelt(raw.substr(1)) : std::string(raw.substr(1));

    const xl::ParsedRecord parsed = xl::parseRecord(bytes);
    // One input in eight also goes through the file as the restore reads it (the files are slow to write).
    if ((raw[0] & 0x0E) == 0) {
        fake.files().writeFile(kRecord, bytes);
        const xl::RecordFile record = xl::readRecordFile(fake.files(), fake.system(), false);
        XL_FUZZ_CHECK(fake.files().readFile(kRecord) == bytes, shown(bytes) + ": reading changed the file");
        if (bytes.empty()) {
            // The program never writes an empty record (it deletes one with nothing left): the file is
            // damaged.
            XL_FUZZ_CHECK(record.status == xl::RecordFile::Status::Damaged && record.services.empty(),
                          "an empty file offers " + describe(record.services));
        } else if (!parsed.problem.empty()) {
            XL_FUZZ_CHECK(record.status == xl::RecordFile::Status::Damaged && record.services.empty() &&
                              record.problem == parsed.problem,
                          shown(bytes) + ": damaged, yet it offers " + describe(record.services));
        } else {
            XL_FUZZ_CHECK(
                record.status == xl::RecordFile::Status::Present && record.services == parsed.services,
                shown(bytes) + ": read otherwise from the file");
        }
    }
    if (!parsed.problem.empty()) return 0;
    const std::vector<xl::RecordedService>& services = parsed.services;

    // Every service once, and one the program handles, spelt as its tables spell it.
    for (std::size_t i = 0; i < services.size(); ++i) {
        const xl::ServiceEntry* entry = xl::findService(services[i].keyName);
        XL_FUZZ_CHECK(entry != nullptr && entry->keyName == services[i].keyName,
                      shown(bytes) + ": " + services[i].keyName);
        for (std::size_t k = 0; k < i; ++k)
            XL_FUZZ_CHECK(services[k].keyName != services[i].keyName,
                          shown(bytes) + ": " + services[i].keyName + " twice");
    }

    const std::string written = xl::formatRecord(services);
    const xl::ParsedRecord again = xl::parseRecord(written);
    XL_FUZZ_CHECK(again.problem.empty(), shown(bytes) + " was written as " + shown(written) +
                                             ", which reads as damaged: " + again.problem);
    XL_FUZZ_CHECK(again.services == services, shown(bytes) + " read as\n" + describe(services) +
                                                  "but once written, as\n" + describe(again.services));
    XL_FUZZ_CHECK(xl::formatRecord(again.services) == written, shown(written));
    return 0;
}
