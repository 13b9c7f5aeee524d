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
        Absent,    // no record: nothing was ever changed, or everything was restored
        Present,   // read and understood: `services`
        Damaged,   // there, but unreadable or not understood: `problem`; never written or applied
        NoFolder,  // the folder cannot be made, or is a link or another user's: nothing may be written
    };
    Status status = Status::Absent;
    std::string path;  // the file, or for NoFolder the folder, as the user should look for it
    std::vector<RecordedService> services;
    std::string problem;
};

// Reads the record. With `create`, a missing folder is made, ready for a first write.
RecordFile readRecordFile(Files& files, System& system, bool create);

// Writes the services as the record's new content in one step; an empty list deletes the file instead.
bool writeRecordFile(Files& files, const RecordFile& record, std::span<const RecordedService> services);

// The box for a record that cannot be used (Damaged or NoFolder), saying what is wrong and where.
std::string unusableRecordMessage(const RecordFile& record);

}  // namespace xl
