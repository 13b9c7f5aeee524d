#include "services/record_file.h"

namespace xl {

namespace {

constexpr std::string_view kFolderName = "Xiuling";
constexpr std::string_view kFileName = "services.txt";

}  // namespace

RecordFile readRecordFile(Files& files, System& system, bool create) {
    RecordFile record;
    const std::string folder = files.machineDataFolder(kFolderName, create);
    if (folder.empty()) {
        // A folder that is missing is simply no record, as long as nothing needs to be written.
        record.path = system.expandEnvironment("%ProgramData%\\") + std::string(kFolderName);
        if (create || files.fileExists(record.path)) record.status = RecordFile::Status::NoFolder;
        return record;
    }
    record.path = folder + "\\" + std::string(kFileName);
    if (!files.fileExists(record.path)) return record;

    const std::optional<std::string> text = files.readAll(record.path);
    if (!text) {
        record.status = RecordFile::Status::Damaged;
        record.problem = "无法读取该文件";
        return record;
    }
    ParsedRecord parsed = parseRecord(*text);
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
    if (services.empty()) return files.deleteFile(record.path) || !files.fileExists(record.path);
    return files.replaceFile(record.path, formatRecord(services));
}

std::string unusableRecordMessage(const RecordFile& record) {
    if (record.status == RecordFile::Status::NoFolder)
        return "无法使用服务设置记录的文件夹：\n" + record.path +
               "\n它无法创建，或是指向别处的链接，或属于其他用户。为免丢失服务原来的设置，没有更改任何服务。";
    return "服务设置记录已损坏，程序不会改写或应用它：\n" + record.path + "\n" + record.problem +
           "\n为免丢失其中记下的原来设置，请把该文件移走（或修正）后再试。";
}

}  // namespace xl
