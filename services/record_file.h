// Where the service record lives (%ProgramData%\Xiuling\services.txt) and how it is read and replaced.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/host.h"
#include "services/service_record.h"

namespace xl {

struct RecordFile {
    enum class Status {
        Absent,     // no record: nothing was ever changed, or everything was restored
        Present,    // read and understood: `services`
        Damaged,    // there, but unreadable or not understood: `problem`; never written or applied
        Untrusted,  // the folder or the file may have been written by someone other than an administrator,
                    // or cannot be used as the record: `problem` says why; nothing is read or written
        NoFolder,   // the folder cannot be made: nothing may be written
    };
    Status status = Status::Absent;
    std::string
        path;  // the file, or for NoFolder and an untrusted folder the folder, as the user should look
    std::vector<RecordedService> services;
    std::string problem;
    bool folderProblem = false;  // Untrusted: it is the folder that cannot be trusted
};

// The largest record the program reads: its 79 services take a few kilobytes.
inline constexpr std::uint64_t kLargestRecord = 1 << 20;

// Reads the record. With `create`, a missing folder is made, ready for a first write.
RecordFile readRecordFile(Files& files, System& system, bool create);

// Writes the services as the record's new content in one step; an empty list deletes the file instead.
bool writeRecordFile(Files& files, const RecordFile& record, std::span<const RecordedService> services);

// The box for a record that cannot be used (Damaged, Untrusted or NoFolder), saying what is wrong, where,
// and what to do.
std::string unusableRecordMessage(const RecordFile& record);

}  // namespace xl
