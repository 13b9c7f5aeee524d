#include "patches/update_search.h"

#include <cmath>
#include <limits>

#include "app/automation_object.h"

namespace xl {

namespace {

// The agent's late-bound names, spelled as the agent is asked for them (automation names ignore case).
constexpr std::string_view kAgent = "Microsoft.Update.Session";

using Status = SearchOutcome::Status;

// Counts come as a number; truncated toward zero, and a count that cannot be one gives no pass at all.
int toCount(const Variant& v) {
    double n = std::trunc(variantNumber(v));
    if (!(n > 0)) return 0;
    if (n > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(n);
}

}  // namespace

// Each intermediate object goes as soon as the next one is held.
std::string firstDownloadAddress(AutomationObject& update) {
    AutomationObject member = update.getObject("BundledUpdates").getObject("Item", {Variant::ofInt(0)});
    AutomationObject content = member.getObject("DownloadContents").getObject("Item", {Variant::ofInt(0)});
    member.reset();
    return variantText(content.get("DownloadURL"));
}

bool restartPending(Automation& automation) {
    AutomationObject info = AutomationObject::create(automation, "Microsoft.Update.SystemInfo");
    return variantBool(info.get("RebootRequired"));
}

SearchOutcome searchMissingUpdates(Automation& automation, Window& window, Dialogs& dialogs,
                                   std::vector<PatchRecord>& records) {
    // Pumps events; false once the window is going away, and from then on the search only cleans up.
    auto pump = [&window] {
        window.processPendingEvents();
        return !window.closing();
    };
    auto failed = [&automation] { return SearchOutcome{Status::SearchFailed, automation.lastError()}; };

    if (!pump()) return {Status::Interrupted};
    AutomationObject agent = AutomationObject::create(automation, kAgent);
    if (!agent) {
        std::uint32_t code = automation.lastError();
        dialogs.messageBox("初始化系统漏洞搜索失败。", 16, "错误：");
        return {Status::AgentUnavailable, code};
    }

    if (!pump()) return {Status::Interrupted};
    AutomationObject result;
    {
        AutomationObject searcher = agent.callObject("CreateupdateSearcher");
        if (!searcher) return failed();
        result = searcher.callObject("Search", {Variant::ofText(std::string(kMissingUpdatesCriteria))});
        // An agent that cannot reach the update service answers the search with an error: that is a failed
        // scan, not a machine with nothing missing.
        if (!result) return failed();
    }

    int count = 0;
    {
        AutomationObject updates = result.getObject("Updates");
        if (!updates) return failed();
        Variant n = updates.get("Count");
        if (!isNumber(n)) return failed();
        count = toCount(n);
    }

    PatchRecord working;
    for (int i = 0; i < count; ++i) {
        if (!pump()) return {Status::Interrupted};
        // A fresh collection object each pass, as the agent hands it out; its index counts from 0.
        AutomationObject update = result.getObject("Updates").getObject("Item", {Variant::ofInt(i)});

        std::string address = firstDownloadAddress(update);
        if (address.empty()) continue;

        if (!pump()) return {Status::Interrupted};
        // The texts and flags of the update itself, not of its bundle's member.
        working.title = variantText(update.get("Title"));
        working.description = variantText(update.get("Description"));
        // The agent reports the size as a decimal; the host hands it over as a double, an integer or a text.
        working.maxDownloadSize = variantNumber(update.get("MaxDownloadSize"));
        working.downloadUrl = std::move(address);
        working.autoSelectOnWebSites = variantBool(update.get("AutoSelectOnWebSites"));
        records.push_back(working);
    }
    return {Status::Done};
}

}  // namespace xl
