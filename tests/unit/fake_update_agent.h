// A scripted update agent for the fake host: the objects "Microsoft.Update.Session" hands out, shaped like
// the real agent's (session → searcher → search result → updates → bundle → download contents).
#pragma once

#include <string>
#include <vector>

#include "host/fake/fake_host.h"

namespace xl::test {

struct FakeUpdate {
    std::string title;
    std::string description;
    Variant size = Variant::ofDouble(0);
    bool autoSelect = false;
    // The bundle's members, each with the addresses of its download contents.
    std::vector<std::vector<std::string>> bundle = {{"http://updates.test/default.exe"}};
};

struct FakeAgent {
    fake::ObjectPtr session = std::make_shared<fake::FakeObject>();
    fake::ObjectPtr searcher = std::make_shared<fake::FakeObject>();
    fake::ObjectPtr result = std::make_shared<fake::FakeObject>();
    std::vector<fake::ObjectPtr> updates;
    std::shared_ptr<std::vector<Variant>> itemArgs =
        std::make_shared<std::vector<Variant>>();  // "Item" of Updates
    std::shared_ptr<std::vector<std::string>> criteria = std::make_shared<std::vector<std::string>>();
};

inline fake::ObjectPtr makeUpdate(const FakeUpdate& u) {
    std::vector<fake::ObjectPtr> members;
    for (const auto& addresses : u.bundle) {
        std::vector<fake::ObjectPtr> contents;
        for (const std::string& a : addresses) {
            auto content = std::make_shared<fake::FakeObject>();
            content->set("DownloadURL", Variant::ofText(a));
            contents.push_back(content);
        }
        auto member = std::make_shared<fake::FakeObject>();
        member->set("DownloadContents", fake::FakeObject::collection(contents));
        // A member's own texts, which the search must not take in place of the update's.
        member->set("Title", Variant::ofText("member of " + u.title));
        members.push_back(member);
    }
    auto update = std::make_shared<fake::FakeObject>();
    update->set("Title", Variant::ofText(u.title))
        .set("Description", Variant::ofText(u.description))
        .set("MaxDownloadSize", u.size)
        .set("AutoSelectOnWebSites", Variant::ofBool(u.autoSelect))
        .set("BundledUpdates", fake::FakeObject::collection(members));
    return update;
}

// Builds the agent and registers it under its programmatic identifier.
inline FakeAgent installAgent(fake::FakeHost& host, const std::vector<FakeUpdate>& updates) {
    FakeAgent agent;
    for (const FakeUpdate& u : updates) agent.updates.push_back(makeUpdate(u));

    auto updatesObject = std::make_shared<fake::FakeObject>();
    updatesObject->set("Count", Variant::ofInt(static_cast<std::int64_t>(updates.size())));
    updatesObject->on(
        "Item", [items = agent.updates, seen = agent.itemArgs](std::span<const Variant> a) -> fake::Value {
            if (a.size() != 1) return Variant{};
            seen->push_back(a[0]);
            std::int64_t i =
                a[0].kind == Variant::Kind::Double ? static_cast<std::int64_t>(a[0].number) : a[0].integer;
            if (i < 0 || i >= static_cast<std::int64_t>(items.size())) return Variant{};
            return items[static_cast<std::size_t>(i)];
        });
    agent.result->set("Updates", updatesObject);
    agent.searcher->on(
        "Search",
        [result = agent.result, criteria = agent.criteria](std::span<const Variant> a) -> fake::Value {
            criteria->push_back(a.size() == 1 ? a[0].text : "<" + std::to_string(a.size()) + " arguments>");
            return result;
        });
    agent.session->set("CreateupdateSearcher", agent.searcher);
    host.addObject("Microsoft.Update.Session", agent.session);
    return agent;
}

}  // namespace xl::test
