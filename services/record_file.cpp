/*
 * Locates the service record, checks that it may be relied on, and loads or replaces it. Reading
 * goes from the folder to the file to its text and stops at the first obstacle, which the returned
 * status, path and problem describe. The caller passes that same result on: to writeRecordFile,
 * which takes its path, or to unusableRecordMessage, which words the obstacle for the user.
 */
#include "services/record_file.h"

#include "services/place_trust.h"

namespace xl {

namespace {

constexpr std::string_view kFolderName = "Xiuling";
constexpr std::string_view kFileName = "services.txt";

// Other errors, such as access denied, must not count as missing: the record would then seem
// absent although it may be there.
bool missing(const PlaceSecurity& place) {
    return place.error == 2 || place.error == 3;  // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
}

std::string unreadable(std::uint32_t error) {
    return "无法读取它的所有者和访问权限（错误 " + std::to_string(error) + "）";
}

RecordFile untrusted(std::string path, std::string problem, bool folder) {
    RecordFile record;
    record.status = RecordFile::Status::Untrusted;
    record.path = std::move(path);
    record.problem = std::move(problem);
    record.folderProblem = folder;
    return record;
}

}  // namespace

RecordFile readRecordFile(Files& files, System& system, bool create) {
    // The status starts as Absent, so the returns below that leave it alone report that there is
    // no record.
    RecordFile record;
    const std::string folder = files.machineDataFolder(kFolderName, create);
    if (folder.empty()) {
        // There is no folder path to show, so one is put together for the message alone.
        record.path = system.expandEnvironment("%ProgramData%\\") + std::string(kFolderName);
        record.status = RecordFile::Status::NoFolder;
        return record;
    }
    // Nothing in the folder is looked at before the folder itself is known to be the administrators' alone:
    // another user's folder could hold anything, or be changed between the look and the use.
    const PlaceSecurity folderSecurity = files.security(folder);
    // With `create`, a folder that is still missing could not be made, so the run must not go on.
    // Without it, a missing folder just means that nothing has been recorded.
    if (missing(folderSecurity)) {
        if (create) {
            record.path = folder;
            record.status = RecordFile::Status::NoFolder;
        } else {
            record.path = folder + "\\" + std::string(kFileName);
        }
        return record;
    }
    if (folderSecurity.error != 0) return untrusted(folder, unreadable(folderSecurity.error), true);
    if (std::string why = distrustReason(folderSecurity, true); !why.empty())
        return untrusted(folder, std::move(why), true);

    // Set before the file is looked at, so that an Absent result already carries the path at which
    // writeRecordFile creates the first record.
    record.path = folder + "\\" + std::string(kFileName);
    const PlaceSecurity file = files.security(record.path);
    if (missing(file)) return record;
    if (file.error != 0) return untrusted(record.path, unreadable(file.error), false);
    if (std::string why = distrustReason(file, false); !why.empty())
        return untrusted(record.path, std::move(why), false);
    // The record is replaced after every run: one that cannot be must not be applied or added to.
    if (file.attributes & 1) return untrusted(record.path, "它是只读的，程序无法更新它", false);
    // Checked before readAll so that a huge file is not loaded. The limit itself still passes:
    // 1048576 bytes are read, 1048577 are refused.
    if (file.size > kLargestRecord)
        return untrusted(record.path, "它有" + std::to_string(file.size) + "字节，不是本程序写的记录", false);

    const std::optional<std::string> text = files.readAll(record.path);
    if (!text) {
        record.status = RecordFile::Status::Damaged;
        record.problem = "无法读取该文件";
        return record;
    }
    // Needs its own check because parseRecord finds no fault in empty text: the file would count
    // as Present with no services.
    if (text->empty()) {
        // The program never writes an empty record: it deletes one that has nothing left.
        record.status = RecordFile::Status::Damaged;
        record.problem = "文件是空的";
        return record;
    }
    ParsedRecord parsed = parseRecord(*text);
    // The services parsed before the faulty line are left behind in `parsed`, so a Damaged record
    // carries none that could be applied by mistake.
    if (!parsed.problem.empty()) {
        record.status = RecordFile::Status::Damaged;
        record.problem = std::move(parsed.problem);
        return record;
    }
    record.status = RecordFile::Status::Present;
    record.services = std::move(parsed.services);
    return record;
}

bool writeRecordFile(Files& files, const RecordFile& record, std::span<const RecordedService> services) {
    // A failed delete still counts as success when no file is there, since that is the state
    // wanted. `record.path` must name the file here, not the folder as it does for NoFolder.
    if (services.empty()) return files.deleteFile(record.path) || !files.fileExists(record.path);
    return files.replaceFile(record.path, formatRecord(services));
}

std::string unusableRecordMessage(const RecordFile& record) {
    constexpr std::string_view kNothingChanged = "为免丢失服务原来的设置，没有更改任何服务。";
    switch (record.status) {
        case RecordFile::Status::NoFolder:
            return "无法创建服务设置记录的文件夹：\n" + record.path + "\n" + std::string(kNothingChanged);
        case RecordFile::Status::Untrusted:
            if (record.folderProblem)
                return "不能信任服务设置记录的文件夹：\n" + record.path + "\n" + record.problem +
                       "。\n程序只使用只有管理员和系统能更改的文件夹。请核对其中的内容，然后以管理员身份把"
                       "该文件夹移走或删除后再试：程序会重新建立它。\n" +
                       std::string(kNothingChanged);
            return "不能使用服务设置记录：\n" + record.path + "\n" + record.problem +
                   "。\n程序只使用属于管理员、只有管理员和系统能更改的普通文件作记录。请核对其内容，然后以管"
                   "理员"
                   "身份把它移走（或改正）后再试。\n" +
                   std::string(kNothingChanged);
        // Meant for Damaged, but Absent and Present would land here too, so call this only for a
        // record that cannot be used.
        default:
            return "服务设置记录已损坏，程序不会改写或应用它：\n" + record.path + "\n" + record.problem +
                   "\n为免丢失其中记下的原来设置，请把该文件移走（或修正）后再试。";
    }
}

}  // namespace xl
