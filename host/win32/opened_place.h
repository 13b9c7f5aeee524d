// Where an opened file really is. The clean-up decides on this path before it deletes through the same
// handle, so it must be the file's own place: long names, every link, junction and mount point on the way
// followed. Asked once a file, it is also on the clean-up's quick path: the common case, a file that lies
// exactly where its path says, is told by one short query.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace xl::win32 {

// The plain full path ("C:\...", "\\server\share\...") of the file `file`, opened by the full path `path`.
// Empty when the system cannot tell where it is: such a file might be anywhere.
std::string openedPlace(HANDLE file, std::string_view path);

}  // namespace xl::win32
