/*
 * Drives the Windows Update Agent through automation objects. open() runs one search and keeps its
 * result, find() matches a patch record against that result, and the row then goes either through
 * bind(), which has the agent accept a file already downloaded, or through install(), where the
 * agent does both steps itself. They share session_ and the search result, so find() must succeed
 * before install() is called.
 */
#include "patches/run_agent.h"

#include <cmath>

#include "patches/update_search.h"

namespace xl {

namespace {

constexpr double kSucceeded = 2;  // OperationResultCode orcSucceeded

// The fraction is cut off, and a value below 1, from a million up or not a number gives 0, which
// keeps the cast in range and the loop in find() bounded.
int count(AutomationObject& collection) {
    double n = std::trunc(variantNumber(collection.get("Count")));
    return n > 0 && n < 1e6 ? static_cast<int>(n) : 0;
}

// An HRESULT as the agent hands it over: a signed 32-bit number.
std::uint32_t code(const Variant& v) {
    // Goes through a 64-bit integer because casting a negative double straight to unsigned is
    // undefined: -2147467259 becomes 0x80004005.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(variantNumber(v)));
}

}  // namespace

bool RunAgent::open() {
    // Opening is tried once. After a failure every later row gets the same openError_ without a
    // new search.
    if (opened_) return ready_;
    opened_ = true;
    session_ = AutomationObject::create(automation_, "Microsoft.Update.Session");
    if (!session_) {
        openError_ = automation_.lastError();
        return false;
    }
    AutomationObject searcher = session_.callObject("CreateUpdateSearcher");
    // The scan has just asked the update service: its answer is in the agent's cache. An agent that cannot be
    // told so searches online again, which is slower but as good.
    searcher.put("Online", Variant::ofBool(false));
    result_ = searcher.callObject("Search", {Variant::ofText(std::string(kMissingUpdatesCriteria))});
    AutomationObject updates = result_.getObject("Updates");
    if (!updates) {
        openError_ = automation_.lastError();
        return false;
    }
    count_ = count(updates);
    ready_ = true;
    return true;
}

RunAgent::Found RunAgent::find(const PatchRecord& record) {
    Found found;
    if (!open()) {
        found.error = openError_;
        return found;
    }
    // Only now that the search has answered can a miss mean that the update is not listed.
    found.lookup = Lookup::NotListed;
    for (int i = 0; i < count_; ++i) {
        AutomationObject update = result_.getObject("Updates").getObject("Item", {Variant::ofInt(i)});
        if (variantText(update.get("Title")) != record.title) continue;
        if (firstDownloadAddress(update) != record.downloadUrl) {
            // Remembered, but the search goes on: a later update with the same title may still
            // have the right address.
            found.lookup = Lookup::AddressDiffers;
            continue;
        }
        AutomationObject members = update.getObject("BundledUpdates");
        found.member = members.getObject("Item", {Variant::ofInt(0)});
        AutomationObject files = found.member.getObject("DownloadContents");
        // Exactly one bundled update with exactly one file; installRow() sends anything else
        // through install().
        found.oneFile = count(members) == 1 && count(files) == 1;
        found.update = std::move(update);
        found.lookup = Lookup::Found;
        return found;
    }
    return found;
}

std::uint32_t RunAgent::bind(AutomationObject& member, std::string_view path) {
    AutomationObject files = AutomationObject::create(automation_, "Microsoft.Update.StringColl");
    // Add returns the new item's index, so a result that is no number means the call failed.
    if (!files || !isNumber(files.call("Add", {Variant::ofText(std::string(path))})) || count(files) != 1) {
        std::uint32_t error = automation_.lastError();
        // Never 0 here, since the caller takes 0 as the agent's acceptance.
        return error != 0 ? error : kNotChecked;
    }
    // Only a call that returns counts as acceptance: a failing call yields an empty value and its code.
    if (!member) return kNotChecked;
    member.call("CopyToCache", {Variant::ofObject(files.id())});
    return automation_.lastError();
}

RunAgent::Installation RunAgent::install(AutomationObject& update, const std::function<bool(Stage)>& stage) {
    Installation done;
    // An error of 0 means the failing step had no code of its own, so the last automation error is
    // reported instead.
    auto failed = [&](Stage at, std::uint32_t error) {
        done.failedAt = at;
        done.error = error != 0 ? error : automation_.lastError();
        return done;
    };
    AutomationObject updates = AutomationObject::create(automation_, "Microsoft.Update.UpdateColl");
    if (!updates || !isNumber(updates.call("Add", {Variant::ofObject(update.id())})))
        return failed(Stage::Download, 0);

    // The callback is asked before each stage, and false ends the run as a failure at that stage;
    // installRow() uses this to stop when the program is ending.
    if (!stage(Stage::Download)) return failed(Stage::Download, 0);
    AutomationObject downloader = session_.callObject("CreateUpdateDownloader");
    if (!downloader.put("Updates", Variant::ofObject(updates.id()))) return failed(Stage::Download, 0);
    AutomationObject downloaded = downloader.callObject("Download");
    // Any other result fails, also 3, success with errors. Without a result object there is no
    // HResult to read, hence the 0.
    if (variantNumber(downloaded.get("ResultCode")) != kSucceeded)
        return failed(Stage::Download, downloaded ? code(downloaded.get("HResult")) : 0);

    if (!stage(Stage::Install)) return failed(Stage::Install, 0);
    AutomationObject installer = session_.callObject("CreateUpdateInstaller");
    if (!installer.put("Updates", Variant::ofObject(updates.id()))) return failed(Stage::Install, 0);
    AutomationObject installed = installer.callObject("Install");
    if (variantNumber(installed.get("ResultCode")) != kSucceeded)
        return failed(Stage::Install, installed ? code(installed.get("HResult")) : 0);
    done.installed = true;
    done.restartNeeded = variantBool(installed.get("RebootRequired"));
    return done;
}

}  // namespace xl
