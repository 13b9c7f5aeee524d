/*
 * Maps Windows paths into a temporary folder and carries out the file operations there. Most
 * service calls ask the failure switches first, then use the result of localPath() both on disk
 * and as the key for holds, attributes, signatures and security. Open files and holds draw their
 * numbers from one counter, and 0 means failure. The mutex guards these tables; isHeld() and
 * attributesOf() read them without locking, so their callers must hold it. windowsPath() leads
 * back from a resolved local path to the Windows form.
 */
#include "host/fake/files.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/text_rules.h"
#include "host/fake/failures.h"

namespace fs = std::filesystem;

namespace xl::fake {

namespace {
constexpr std::uint32_t kFailed = 0x80004005;  // E_FAIL: a trust check told to fail could not be made
}  // namespace

FakeFiles::FakeFiles(const Failures& failures) : failures_(failures) {
    // mkdtemp writes the final name over the X characters in place, so it needs a writable buffer,
    // and root_ is taken from it afterwards.
    std::string templ = (fs::temp_directory_path() / "xl-fake-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("cannot make the fake host's folder");
    root_ = templ;
    makeDirectory("C:\\");
    makeDirectory(programFolder());
}

// The error_code overload keeps the destructor from throwing when something cannot be removed.
FakeFiles::~FakeFiles() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

// ---- scripting and inspection

std::string FakeFiles::localPath(std::string_view windowsPath) const {
    // "c:\a\b" becomes "c:/a/b", then "C/a/b" under the root. Only the drive letter changes case;
    // the rest is kept, so two spellings of one name are separate keys in the tables.
    std::string p(windowsPath);
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.size() >= 2 && p[1] == ':') p = std::string(1, static_cast<char>(std::toupper(p[0]))) + p.substr(2);
    return root_ + "/" + p;
}

void FakeFiles::makeDirectory(std::string_view windowsPath) {
    fs::create_directories(localPath(windowsPath));
}

// Makes missing parent folders and replaces old content, without asking the failure switches,
// holds or attributes.
void FakeFiles::writeFile(std::string_view windowsPath, std::string_view bytes) {
    fs::path p = localPath(windowsPath);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::optional<std::string> FakeFiles::readFile(std::string_view windowsPath) const {
    std::ifstream in(localPath(windowsPath), std::ios::binary);
    // Opening a directory as a stream can succeed on POSIX systems, so it is ruled out explicitly.
    if (!in || fs::is_directory(localPath(windowsPath))) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool FakeFiles::held(std::string_view windowsPath) const {
    std::string local = localPath(windowsPath);
    std::lock_guard lock(mu_);
    return isHeld(local);
}

void FakeFiles::setAttributes(std::string_view path, std::uint32_t attributes) {
    std::lock_guard lock(mu_);
    attributes_[localPath(path)] = attributes;
}

void FakeFiles::setSignature(std::string_view path, Signature signature) {
    std::lock_guard lock(mu_);
    signatures_[localPath(path)] = std::move(signature);
}

// The table is keyed by file number, so the path is searched for. Two holds may name the same
// path, which then stays held until both are closed.
bool FakeFiles::isHeld(const std::string& local) const {
    return std::any_of(holds_.begin(), holds_.end(), [&](const auto& hold) { return hold.second == local; });
}

// ---- the service

bool FakeFiles::deleteFile(std::string_view path) {
    if (failures_.fails(HostCall::DeleteFile, path)) return false;
    std::string local = localPath(path);
    std::lock_guard lock(mu_);
    if (isHeld(local)) return false;  // as Windows refuses a file another handle holds
    auto attr = attributes_.find(local);
    if (attr != attributes_.end() && (attr->second & 1u)) return false;  // read-only, as Windows refuses
    std::error_code ec;
    // fs::remove would also take an empty folder, so folders are refused before it.
    if (fs::is_directory(local, ec)) return false;
    // A missing file gives false here, the same as a refused delete.
    return fs::remove(local, ec);
}

bool FakeFiles::fileExists(std::string_view path) {
    if (failures_.fails(HostCall::FileExists, path)) return false;
    std::error_code ec;
    return fs::exists(localPath(path), ec);
}

Files::Presence FakeFiles::presence(std::string_view path) {
    if (failures_.fails(HostCall::FileExists, path)) return Presence::Unknown;
    std::error_code ec;
    const bool exists = fs::exists(localPath(path), ec);
    // A path that is simply missing leaves ec clear; it is set when the status cannot be
    // determined, for instance behind a folder that may not be searched.
    if (ec) return Presence::Unknown;
    return exists ? Presence::Present : Presence::Absent;
}

FileNo FakeFiles::openForWriting(std::string_view path) {
    if (failures_.fails(HostCall::OpenForWriting, path)) return 0;
    std::string local = localPath(path);
    std::error_code ec;
    if (fs::is_directory(local, ec)) return 0;
    std::lock_guard lock(mu_);
    if (isHeld(local)) return 0;
    // A new file: an old one, or a link, under the name goes first; nothing is written through a link.
    if (fs::is_symlink(local, ec)) fs::remove(local, ec);
    // This stream only creates or empties the file and closes on return; write() opens it again
    // for each block. The parent folder must exist already.
    std::ofstream out(local, std::ios::binary | std::ios::trunc);
    if (!out) return 0;
    FileNo n = nextFile_++;
    // The path as given is kept for the Write condition, the local one for the appending.
    open_[n] = {std::string(path), local};
    return n;
}

bool FakeFiles::write(FileNo file, std::span<const std::byte> bytes) {
    // The entry is copied so that the failure condition runs without the lock; a condition that
    // calls held() would otherwise deadlock.
    OpenFile target;
    {
        std::lock_guard lock(mu_);
        auto it = open_.find(file);
        if (it == open_.end()) return false;
        target = it->second;
    }
    if (failures_.fails(HostCall::Write, target.path)) return false;
    // Appending puts each block after the earlier ones, since openForWriting() has already emptied
    // the file.
    std::ofstream out(target.local, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void FakeFiles::close(FileNo file) {
    // A number is in one table at most, so the other erase does nothing, as do both for an unknown
    // number.
    std::lock_guard lock(mu_);
    open_.erase(file);
    holds_.erase(file);
}

FileNo FakeFiles::holdFolder(std::string_view path) {
    if (failures_.fails(HostCall::HoldFolder, path)) return 0;
    std::string local = localPath(path);
    std::error_code ec;
    // Makes a missing folder, but only its last level. The error is not looked at because the next
    // check judges what is there now.
    fs::create_directory(local, ec);
    if (fs::is_symlink(local, ec) || !fs::is_directory(local, ec)) return 0;  // a link is not the folder
    std::lock_guard lock(mu_);
    FileNo n = nextFile_++;
    holds_[n] = local;
    return n;
}

FileNo FakeFiles::holdUnchanged(std::string_view path) {
    if (failures_.fails(HostCall::HoldUnchanged, path)) return 0;
    std::string local = localPath(path);
    std::error_code ec;
    if (fs::is_symlink(local, ec) || !fs::is_regular_file(local, ec)) return 0;
    // Pairs with openForWriting(), which refuses a held file: a file must be closed after writing
    // before it can be held unchanged.
    std::lock_guard lock(mu_);
    for (const auto& [n, open] : open_)
        if (open.local == local) return 0;  // still being written
    FileNo n = nextFile_++;
    holds_[n] = local;
    return n;
}

std::string FakeFiles::machineDataFolder(std::string_view name, bool create) {
    if (failures_.fails(HostCall::MachineDataFolder, name)) return {};
    // Without create, the path comes back whether or not the folder exists. With it,
    // symlink_status makes even a dangling link count as existing, so nothing is made in its
    // place.
    const std::string folder = "C:\\ProgramData\\" + std::string(name);
    std::error_code ec;
    // An existing folder keeps its owner and list, as CreateDirectory leaves them.
    if (create && !fs::exists(fs::symlink_status(localPath(folder), ec))) makeDirectory(folder);
    return folder;
}

void FakeFiles::setSecurity(std::string_view path, PlaceSecurity security) {
    std::lock_guard lock(mu_);
    security_[localPath(path)] = std::move(security);
}

// The owner and access list that security() reports for a path without scripted ones.
PlaceSecurity FakeFiles::administratorsOwn() {
    constexpr std::uint32_t kFullControl = 0x1F01FF, kReadAndRun = 0x1200A9;
    PlaceSecurity place;
    place.ownerSid = "S-1-5-32-544";
    place.owner = "BUILTIN\\Administrators";
    place.access = {{"S-1-5-18", "NT AUTHORITY\\SYSTEM", kFullControl},
                    {"S-1-5-32-544", "BUILTIN\\Administrators", kFullControl},
                    {"S-1-5-32-545", "BUILTIN\\Users", kReadAndRun}};
    return place;
}

PlaceSecurity FakeFiles::security(std::string_view path) {
    if (failures_.fails(HostCall::Security, path)) return {.error = 5};  // ERROR_ACCESS_DENIED
    const std::string local = localPath(path);
    std::error_code ec;
    // The status of the link itself is taken, so a dangling link still counts as found.
    const fs::file_status status = fs::symlink_status(local, ec);
    if (!fs::exists(status)) return {.error = 2};  // ERROR_FILE_NOT_FOUND
    std::lock_guard lock(mu_);
    const auto it = security_.find(local);
    PlaceSecurity place = it != security_.end() ? it->second : administratorsOwn();
    // These fields are overwritten with the current state, so a scripted entry decides only the
    // owner and the access list.
    place.error = 0;
    place.attributes = attributesOf(local);
    place.size = fs::is_regular_file(status) ? static_cast<std::uint64_t>(fs::file_size(local, ec)) : 0;
    return place;
}

bool FakeFiles::replaceFile(std::string_view path, std::string_view bytes) {
    if (failures_.fails(HostCall::ReplaceFile, path)) return false;
    writeFile(path, bytes);
    return true;
}

std::optional<std::string> FakeFiles::readAll(std::string_view path) {
    if (failures_.fails(HostCall::ReadAll, path)) return std::nullopt;
    return readFile(path);
}

Signature FakeFiles::checkSignature(std::string_view path) {
    if (failures_.fails(HostCall::CheckSignature, path)) return {.status = kFailed};
    std::lock_guard lock(mu_);
    // The file itself is not looked at: any path without a scripted signature, even a missing one,
    // gets the good one below.
    auto it = signatures_.find(localPath(path));
    if (it != signatures_.end()) return it->second;
    return {.status = 0,
            .organisation = "Microsoft Corporation",
            .commonName = "Microsoft Windows",
            .thumbprint = std::string(64, 'A'),
            .microsoftRoot = true};
}

}  // namespace xl::fake

// ---- the clean-up's walk and checked deletes

namespace xl::fake {

// Works on the text alone. A path outside the root, such as the target of a link that leads out,
// gives nullopt, and so does the root itself.
std::optional<std::string> FakeFiles::windowsPath(const std::string& local) const {
    // "<root>/C/a/b" is "C:\a\b".
    if (local.size() < root_.size() + 2 || local.compare(0, root_.size(), root_) != 0 ||
        local[root_.size()] != '/')
        return std::nullopt;
    const std::string rest = local.substr(root_.size() + 1);
    std::string out = std::string(1, rest[0]) + ":\\";
    // For "C/a/b" this skips the drive letter and its slash and adds "a/b"; for a bare "C" nothing
    // follows, leaving "C:\".
    if (rest.size() > 2) out += rest.substr(2);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

// Scripted bits are added to those read from disk and cannot clear them: a plain file scripted
// with 1 gives 32 | 1 = 33. is_directory follows links, so a link to a folder carries both the
// folder and the reparse point bit.
std::uint32_t FakeFiles::attributesOf(const std::string& local) const {
    std::error_code ec;
    std::uint32_t attrs = fs::is_directory(local, ec) ? kFolderAttribute : 32u;
    if (fs::is_symlink(local, ec)) attrs |= kReparsePointAttribute;
    auto it = attributes_.find(local);
    if (it != attributes_.end()) attrs |= it->second;
    return attrs;
}

std::optional<std::vector<FolderItem>> FakeFiles::listFolder(std::string_view folder) {
    if (failures_.fails(HostCall::ListFolder, folder)) return std::nullopt;
    const std::string local = localPath(folder);
    std::error_code ec;
    // nullopt means the folder could not be listed; an empty folder gives an empty list.
    if (!fs::is_directory(local, ec)) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(local, ec))
        names.push_back(entry.path().filename().string());
    // The directory iterator has no fixed order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    std::vector<FolderItem> items;
    std::lock_guard lock(mu_);
    for (const std::string& name : names) {
        const std::string path = local + "/" + name;
        const std::uint32_t attrs = attributesOf(path);
        // For a link this is the size of its target. A dangling link makes file_size fail and is
        // listed with size 0.
        const std::uintmax_t size = (attrs & kFolderAttribute) ? 0 : fs::file_size(path, ec);
        items.push_back({name, attrs, ec ? 0 : static_cast<std::uint64_t>(size)});
    }
    return items;
}

std::optional<ResolvedPath> FakeFiles::resolve(std::string_view path) {
    if (failures_.fails(HostCall::Resolve, path)) return std::nullopt;
    std::error_code ec;
    // canonical follows every link and fails for a missing path, so the attributes and size below
    // belong to the final target.
    const std::string real = fs::canonical(localPath(path), ec).string();
    if (ec) return std::nullopt;
    std::optional<std::string> windows = windowsPath(real);
    if (!windows) return std::nullopt;
    std::lock_guard lock(mu_);
    const std::uint32_t attrs = attributesOf(real);
    const std::uintmax_t size = (attrs & kFolderAttribute) ? 0 : fs::file_size(real, ec);
    return ResolvedPath{*windows, attrs, ec ? 0 : static_cast<std::uint64_t>(size)};
}

std::vector<Removal> FakeFiles::deleteFilesIf(std::span<const std::string> paths,
                                              const std::function<bool(std::string_view)>& allowed,
                                              const std::function<bool()>& stop) {
    // Results match the paths by index. Stop is asked before each file, and entries not reached
    // keep their default value.
    std::vector<Removal> removals(paths.size());
    for (std::size_t i = 0; i < paths.size() && !stop(); ++i) removals[i] = deleteFileIf(paths[i], allowed);
    return removals;
}

// The checks run from what exists, through what the caller allows, to what would block the delete.
// The callback and the failure condition run before the lock is taken, so both may use this
// object.
Removal FakeFiles::deleteFileIf(std::string_view path, const std::function<bool(std::string_view)>& allowed) {
    const std::string local = localPath(path);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(local, ec);
    if (!fs::exists(status)) return {Removal::Status::Missing};
    if (fs::is_directory(status)) return {Removal::Status::Failed};
    // A link is itself: it lies in its folder, resolved, under its own name.
    const fs::path folder = fs::canonical(fs::path(local).parent_path(), ec);
    if (ec) return {Removal::Status::Failed};
    // Only a link is removed, never its target, so it counts as 0 bytes.
    const std::uintmax_t bytes = fs::is_symlink(status) ? 0 : fs::file_size(local, ec);
    const std::uint64_t size = ec ? 0 : static_cast<std::uint64_t>(bytes);
    // The callback judges the real location: if C:\x links to C:\y, a request for C:\x\a.txt is
    // shown to it as C:\y\a.txt.
    const std::optional<std::string> windows = windowsPath((folder / fs::path(local).filename()).string());
    if (!windows) return {Removal::Status::Failed, size};
    // An empty callback refuses every file. The size is reported even then.
    if (!allowed || !allowed(*windows)) return {Removal::Status::Refused, size};
    if (failures_.fails(HostCall::DeleteFile, path)) return {Removal::Status::Failed, size};
    std::lock_guard lock(mu_);
    if (isHeld(local)) return {Removal::Status::Failed, size};
    auto attr = attributes_.find(local);
    if (attr != attributes_.end() && (attr->second & 1u)) return {Removal::Status::Failed, size};
    if (!fs::remove(local, ec)) return {Removal::Status::Failed, size};
    return {Removal::Status::Deleted, size, true};  // nothing here holds a delete back
}

}  // namespace xl::fake
