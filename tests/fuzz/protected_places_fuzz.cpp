// Where a file may be deleted. Two properties:
//  - any text: the normalised path starts at the text's own root and never climbs above it (".." past the
//  root
//    gives the empty text), holds no ".", "..", "/" or doubled separator, and normalises to itself again;
//  - a folder inside a protected place stays protected whatever spelling names it: "..", ".", doubled or
//    forward slashes, a "\\?\" prefix, another letter case, a trailing separator.
// The first byte picks which; for the second the rest of the input picks the place and how it is spelt.
//
// Trailing dots and blanks of a component are not a spelling here: the program judges the paths the file
// system resolved, and there "Windows." is another folder than "Windows" (a name Windows would trim never
// comes back from a resolution). The normaliser keeps every name as it is written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/check.h"
#include "tools/protected_places.h"

namespace {

using xl::fuzz::shown;

const xl::ProtectedPlaces& places() {
    static const xl::ProtectedPlaces p{
        .systemRoots = {"C:\\Windows"},
        .programFolders = {"C:\\Program Files", "C:\\Program Files (x86)"},
        .profilesFolders = {"C:\\Users"},
        .userFolders = {"D:\\Docs", "\\\\server\\share\\profiles\\bob\\Documents"},
    };
    return p;
}

// Folders that lie in a protected place, as components after a root.
const std::vector<std::vector<std::string>> kProtected = {
    {"C:", "Windows"},
    {"C:", "Windows", "System32"},
    {"C:", "Windows", "System32", "drivers", "etc"},
    {"C:", "Windows", "SoftwareDistribution"},
    {"C:", "Windows", "Temp2"},
    {"C:", "Program Files"},
    {"C:", "Program Files (x86)", "App", "bin"},
    {"C:", "Users", "bob"},
    {"C:", "Users", "Public"},
    {"C:", "Users", "bob", "Documents"},
    {"C:", "Users", "bob", "Desktop", "sub", "deeper"},
    {"C:", "Users", "bob", "OneDrive - Contoso", "x"},
    {"D:", "Docs"},
    {"D:", "Docs", "letters"},
    {"C:"},
    {"D:"},
    {"\\\\server", "share"},
    {"\\\\server", "share", "profiles", "bob", "Documents", "x"},
};

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? "\\" : "") + parts[i];
    if (parts.size() == 1 && parts[0].size() == 2) out += "\\";  // "C:\"
    return out;
}

// The normalised form written out the long way: the root as it stands, then the names with "." dropped and
// each ".." taking the name before it away; empty when there is no root or a ".." finds no name.
std::string reference(const std::string& input) {
    std::string p = input;
    for (char& c : p)
        if (c == '/') c = '\\';
    if (p.starts_with("\\\\?\\UNC\\")) {
        p.erase(2, 6);
    } else if (p.starts_with("\\\\?\\") || p.starts_with("\\\\.\\")) {
        p.erase(0, 4);
    }
    std::string root;
    if (p.size() >= 3 && p[1] == ':' && p[2] == '\\') {
        root = p.substr(0, 3);
    } else if (p.starts_with("\\\\")) {
        // "\\server\share\": both names there, neither empty.
        const std::size_t server = p.find('\\', 2);
        if (server == std::string::npos || server == 2) return {};
        if (p.substr(2, server - 2) == "." || p.substr(2, server - 2) == "?")
            return {};  // a device, no server
        const std::size_t share = p.find('\\', server + 1);
        if (share == server + 1) return {};
        root = share == std::string::npos ? p : p.substr(0, share + 1);
    } else {
        return {};
    }
    std::vector<std::string> names;
    std::string name;
    for (std::size_t i = root.size(); i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '\\') {
            name += p[i];
            continue;
        }
        if (name == "..") {
            if (names.empty()) return {};
            names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        name.clear();
    }
    std::string out = root;
    for (std::size_t i = 0; i < names.size(); ++i) out += (i > 0 ? "\\" : "") + names[i];
    return out;
}

void anyText(const std::string& input) {
    const std::string out = xl::normalisePath(input);
    const std::string want = reference(input);
    XL_FUZZ_CHECK(out == want, shown(input) + " gave " + shown(out) + ", not " + shown(want));
    XL_FUZZ_CHECK(xl::normalisePath(out) == out,
                  shown(input) + " gave " + shown(out) + ", then " + shown(xl::normalisePath(out)));
    if (out.empty()) return;
    XL_FUZZ_CHECK(out.find('/') == std::string::npos && out.find("\\\\", 1) == std::string::npos,
                  shown(input) + " gave " + shown(out));
    // A file's folder is the path less its last name, and the path lies within it.
    const std::string parent = xl::parentFolder(out);
    if (!parent.empty() && parent != out)
        XL_FUZZ_CHECK(xl::isWithin(out, parent) && out.size() > parent.size(),
                      shown(out) + " is not within its folder " + shown(parent));
}

void respelt(FuzzedDataProvider& in) {
    const std::vector<std::string>& place =
        kProtected[in.ConsumeIntegralInRange<std::size_t>(0, kProtected.size() - 1)];
    const std::string plain = joined(place);
    XL_FUZZ_CHECK(xl::isProtectedFolder(plain, places()), shown(plain) + " is not protected to begin with");

    std::string spelt;
    const bool unc = place[0].starts_with("\\\\");
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 1:
            spelt = unc ? "\\\\?\\UNC\\" + place[0].substr(2) : "\\\\?\\" + place[0];
            break;
        case 2:
            spelt = unc ? place[0] : "\\\\.\\" + place[0];
            break;
        default:
            spelt = place[0];
            break;
    }
    // A share's name belongs to the root: nothing goes between it and the server's.
    std::size_t first = 1;
    if (unc) spelt += "\\" + place[first++];
    const std::string names[] = {"x", "Temp", "AppData", "long name", "中文", "x.y", "Documents"};
    for (std::size_t i = first; i < place.size() || in.ConsumeBool(); ++i) {
        const std::string separator = in.ConsumeBool() ? "\\" : in.ConsumeBool() ? "/" : "\\\\";
        if (i >= place.size()) {
            // After the place itself only a climb that comes back is allowed: "x\..".
            spelt += separator + names[in.ConsumeIntegralInRange(0, 6)] + "\\..";
            break;
        }
        switch (in.ConsumeIntegralInRange(0, 3)) {
            case 1:
                spelt += separator + ".";
                break;
            case 2:
                spelt += separator + names[in.ConsumeIntegralInRange(0, 6)] + separator + "..";
                break;
            default:
                break;
        }
        std::string name = place[i];
        for (char& c : name)
            if (in.ConsumeBool() && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c ^= 0x20;
        spelt += separator + name;
    }
    if (in.ConsumeBool()) spelt += in.ConsumeBool() ? "\\" : "/";
    XL_FUZZ_CHECK(xl::isProtectedFolder(spelt, places()),
                  shown(spelt) + " (" + shown(plain) + ") judged outside every protected place; normalised " +
                      shown(xl::normalisePath(spelt)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        anyText(in.ConsumeRemainingBytesAsString());
    } else {
        respelt(in);
    }
    return 0;
}
