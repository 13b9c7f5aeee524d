// Files under a temporary folder of the fake's own, with drive letters mapped into it ("C:\TEMP\a" is
// <root>/C/TEMP/a). Windows rules the program relies on are kept: read-only files and held files are not
// deleted, folders are never deleted as files, nothing is written through a link.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "app/host.h"

namespace xl::fake {

class Failures;

class FakeFiles final : public Files {
  public:
    explicit FakeFiles(const Failures& failures);  // makes the root, C:\ and the program folder
    ~FakeFiles();                                  // removes the root and everything under it
    FakeFiles(const FakeFiles&) = delete;
    FakeFiles& operator=(const FakeFiles&) = delete;

    // ---- scripting and inspection
    const std::string& root() const { return root_; }
    std::string localPath(std::string_view windowsPath) const;
    void writeFile(std::string_view windowsPath, std::string_view bytes);  // folders made as needed
    std::optional<std::string> readFile(std::string_view windowsPath) const;
    void makeDirectory(std::string_view windowsPath);
    bool held(std::string_view windowsPath) const;  // under holdFolder() or holdUnchanged()
    void setAttributes(std::string_view path, std::uint32_t attributes);  // 1 read-only: deletes fail
    // The owner and access list security() reports for the file or folder (its error, attributes and size are
    // the fake's own). A place nobody set is the administrators', with the list the program gives its own
    // folder: administratorsOwn().
    void setSecurity(std::string_view path, PlaceSecurity security);
    static PlaceSecurity administratorsOwn();
    // What checkSignature reports for the file; a file nobody set is validly signed by Microsoft, as updates
    // from Windows Update are.
    void setSignature(std::string_view path, Signature signature);

    // ---- the service
    std::string programFolder() override { return "C:\\Program Files\\Xiuling"; }
    bool deleteFile(std::string_view path) override;
    bool fileExists(std::string_view path) override;
    Presence presence(std::string_view path) override;  // Unknown when FileExists is told to fail
    FileNo openForWriting(std::string_view path) override;
    bool write(FileNo file, std::span<const std::byte> bytes) override;
    void close(FileNo file) override;
    FileNo holdFolder(std::string_view path) override;
    FileNo holdUnchanged(std::string_view path) override;
    std::optional<std::string> readAll(std::string_view path) override;
    // A link is a symbolic link of the fake's folder: resolving follows it (std::filesystem::canonical), and
    // what it leads to is named back as a Windows path. A place outside the fake's drives cannot be named.
    // deleteFileIf fails as deleteFile does (HostCall::DeleteFile), after the check.
    std::optional<std::vector<FolderItem>> listFolder(std::string_view folder) override;
    std::optional<ResolvedPath> resolve(std::string_view path) override;
    Removal deleteFileIf(std::string_view path,
                         const std::function<bool(std::string_view)>& allowed) override;
    std::vector<Removal> deleteFilesIf(std::span<const std::string> paths,
                                       const std::function<bool(std::string_view)>& allowed,
                                       const std::function<bool()>& stop) override;
    Signature checkSignature(std::string_view path) override;
    // C:\ProgramData\name; made as administratorsOwn() when `create` says so.
    std::string machineDataFolder(std::string_view name, bool create) override;
    PlaceSecurity security(std::string_view path) override;
    bool replaceFile(std::string_view path, std::string_view bytes) override;

  private:
    struct OpenFile {
        std::string path;  // as the program named it
        std::string local;
    };

    bool isHeld(const std::string& local) const;                 // caller holds mu_
    std::uint32_t attributesOf(const std::string& local) const;  // caller holds mu_
    std::optional<std::string> windowsPath(const std::string& local) const;

    const Failures& failures_;
    std::string root_;
    mutable std::mutex mu_;
    std::map<FileNo, OpenFile> open_;
    std::map<FileNo, std::string> holds_;              // hold number -> local path
    std::map<std::string, std::uint32_t> attributes_;  // local path -> attributes
    std::map<std::string, Signature> signatures_;      // local path -> what the check reports
    std::map<std::string, PlaceSecurity> security_;    // local path -> owner and access list
    FileNo nextFile_ = 1;
};

}  // namespace xl::fake
