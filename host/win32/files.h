// Files through the wide-character API, so Chinese paths work under any system code page.
#pragma once

#include <map>
#include <mutex>

#include "app/host.h"
#include "host/win32/unique.h"

namespace xl::win32 {

class Win32Files final : public Files {
  public:
    // `threads` runs a long list's deletes side by side.
    explicit Win32Files(Threads& threads) : threads_(threads) {}

    std::string programFolder() override;
    bool deleteFile(std::string_view path) override;
    bool fileExists(std::string_view path) override;
    Presence presence(std::string_view path) override;
    FileNo openForWriting(std::string_view path) override;
    FileNo holdFolder(std::string_view path) override;
    FileNo holdUnchanged(std::string_view path) override;
    bool write(FileNo file, std::span<const std::byte> bytes) override;
    void close(FileNo file) override;
    std::optional<std::string> readAll(std::string_view path) override;
    // The clean-up's walk (file_walk.cpp) and checked deletes (checked_delete.cpp).
    std::optional<std::vector<FolderItem>> listFolder(std::string_view folder) override;
    std::optional<ResolvedPath> resolve(std::string_view path) override;
    Removal deleteFileIf(std::string_view path,
                         const std::function<bool(std::string_view)>& allowed) override;
    std::vector<Removal> deleteFilesIf(std::span<const std::string> paths,
                                       const std::function<bool(std::string_view)>& allowed,
                                       const std::function<bool()>& stop) override;
    Signature checkSignature(std::string_view path) override;                    // trust.cpp
    std::string machineDataFolder(std::string_view name, bool create) override;  // data_folder.cpp
    PlaceSecurity security(std::string_view path) override;                      // data_folder.cpp
    bool replaceFile(std::string_view path, std::string_view bytes) override;    // data_folder.cpp

    // Closes every open file and hold, and deletes the files still open for writing: called when the program
    // ends while a worker is stuck mid-write, whose file can only be incomplete.
    void abandonOpenFiles();

  private:
    struct OpenFile {
        UniqueFile handle;
        std::wstring path;
        bool partial = false;  // open for writing: incomplete until closed
    };
    FileNo keep(UniqueFile handle, std::wstring path, bool partial);
    Threads& threads_;
    std::mutex mu_;
    std::map<FileNo, OpenFile> open_;
    FileNo next_ = 1;
};

// The attributes of what the handle opened (a link opened as itself shows as a reparse point), together with
// those the path shows: Wine reports a link by path only. INVALID_FILE_ATTRIBUTES when either cannot be read.
DWORD attributesOf(HANDLE handle, const std::wstring& path);

// The full path of the running program's executable (any length).
std::wstring modulePath(HMODULE module);

}  // namespace xl::win32
