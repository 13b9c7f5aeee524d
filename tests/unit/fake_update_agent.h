// A scripted update agent for the fake host: the objects "Microsoft.Update.Session" hands out, shaped like
// the real agent's (session → searcher → search result → updates → bundle → download contents), and the
// agent's other classes the page uses: string and update collections, the downloader and installer the
// session makes, and "Microsoft.Update.SystemInfo".
//
// Each download content carries the file it stands for in the update's metadata (the real agent keeps its
// digest): CopyToCache accepts a file only when its bytes are those of a content of that same member.
#pragma once

#include <map>
#include <mutex>
#include <optional>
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
    // The bytes of the file behind an address, as the update's metadata knows them; an address without an
    // entry has a digest nobody can match.
    std::map<std::string, std::string> files = {};
};

// What the agent was asked to do, and how it answers.
struct AgentScript {
    struct Copy {
        std::string member;  // the member's title
        std::vector<std::string> paths;
        bool accepted = false;
    };
    std::vector<Copy> copies;                    // CopyToCache calls, in order
    std::vector<std::string> downloads;          // titles handed to a downloader's Download, in order
    std::vector<std::string> installs;           // titles handed to an installer's Install, in order
    std::uint32_t refuseCopies = 0;              // non-zero: every CopyToCache fails with this code
    Variant downloadResult = Variant::ofInt(2);  // ResultCode: 2 succeeded, 4 failed
    Variant installResult = Variant::ofInt(2);
    std::uint32_t resultCode = 0x80240022;  // HResult of a failed download or installation
    bool rebootRequired = false;            // the installation's RebootRequired
    bool restartPending = false;            // SystemInfo's RebootRequired
};

struct FakeAgent {
    fake::ObjectPtr session = std::make_shared<fake::FakeObject>();
    fake::ObjectPtr searcher = std::make_shared<fake::FakeObject>();
    fake::ObjectPtr result = std::make_shared<fake::FakeObject>();
    std::vector<fake::ObjectPtr> updates;
    std::shared_ptr<std::vector<Variant>> itemArgs =
        std::make_shared<std::vector<Variant>>();  // "Item" of Updates
    std::shared_ptr<std::vector<std::string>> criteria = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<AgentScript> script = std::make_shared<AgentScript>();
};

namespace detail {

// The agent's collections: what was added, kept where the agent's own objects can read it.
struct Collections {
    std::mutex mu;
    std::map<const fake::FakeObject*, std::vector<Variant>> added;

    fake::ObjectPtr make() {
        auto c = std::make_shared<fake::FakeObject>();
        const fake::FakeObject* key = c.get();
        {
            // A new collection may take the place of one released before: it starts empty.
            std::lock_guard lock(mu);
            added.erase(key);
        }
        c->on("Add", [this, key](std::span<const Variant> a) -> fake::Value {
            if (a.size() != 1) return Variant{};
            std::lock_guard lock(mu);
            added[key].push_back(a[0]);
            return Variant::ofInt(static_cast<std::int64_t>(added[key].size() - 1));
        });
        c->on("Count", [this, key](std::span<const Variant>) -> fake::Value {
            std::lock_guard lock(mu);
            return Variant::ofInt(static_cast<std::int64_t>(added[key].size()));
        });
        return c;
    }
    std::vector<Variant> of(const fake::ObjectPtr& collection) {
        std::lock_guard lock(mu);
        return collection ? added[collection.get()] : std::vector<Variant>{};
    }
};

}  // namespace detail

inline fake::ObjectPtr makeUpdate(fake::FakeHost& host, const FakeUpdate& u,
                                  const std::shared_ptr<detail::Collections>& collections,
                                  const std::shared_ptr<AgentScript>& script) {
    std::vector<fake::ObjectPtr> members;
    for (const auto& addresses : u.bundle) {
        std::vector<fake::ObjectPtr> contents;
        std::vector<std::optional<std::string>> digests;
        for (const std::string& a : addresses) {
            auto content = std::make_shared<fake::FakeObject>();
            content->set("DownloadURL", Variant::ofText(a));
            contents.push_back(content);
            auto f = u.files.find(a);
            digests.push_back(f == u.files.end() ? std::nullopt : std::optional(f->second));
        }
        auto member = std::make_shared<fake::FakeObject>();
        member->set("DownloadContents", fake::FakeObject::collection(contents));
        // A member's own texts, which the search must not take in place of the update's.
        const std::string title = "member of " + u.title;
        member->set("Title", Variant::ofText(title));
        member->on("CopyToCache", [&host, collections, script, digests, title](std::span<const Variant> a) {
            AgentScript::Copy copy{.member = title};
            if (a.size() == 1)
                for (const Variant& p : collections->of(host.automation().objectOf(a[0])))
                    copy.paths.push_back(p.text);
            copy.accepted = script->refuseCopies == 0 && !copy.paths.empty();
            for (const std::string& path : copy.paths) {
                std::optional<std::string> bytes = host.readFile(path);
                bool known = false;
                for (const auto& d : digests) known = known || (bytes && d && *d == *bytes);
                copy.accepted = copy.accepted && known;
            }
            script->copies.push_back(copy);
            // The agent's code for a file whose digest is not the update's: WU_E_DM_INCORRECTFILEHASH.
            if (!copy.accepted)
                return fake::Value{fake::Failure{script->refuseCopies ? script->refuseCopies : 0x80246002}};
            return fake::Value{Variant{}};
        });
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

// Builds the agent and registers it under its programmatic identifiers.
inline FakeAgent installAgent(fake::FakeHost& host, const std::vector<FakeUpdate>& updates) {
    FakeAgent agent;
    auto collections = std::make_shared<detail::Collections>();
    std::map<const fake::FakeObject*, std::string> titles;
    for (const FakeUpdate& u : updates) {
        agent.updates.push_back(makeUpdate(host, u, collections, agent.script));
        titles[agent.updates.back().get()] = u.title;
    }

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

    // The downloader and the installer: each works on the update collection put into its "Updates".
    auto job = [&host, collections, titles, script = agent.script](std::string_view verb) {
        auto worker = std::make_shared<fake::FakeObject>();
        fake::FakeObject* self = worker.get();
        worker->on(verb, [&host, collections, titles, script, self, verb](std::span<const Variant>) {
            const bool download = verb == "Download";
            auto it = self->puts().find("Updates");
            fake::ObjectPtr chosen =
                it == self->puts().end() ? nullptr : host.automation().objectOf(it->second);
            for (const Variant& u : collections->of(chosen)) {
                fake::ObjectPtr update = host.automation().objectOf(u);
                auto t = titles.find(update.get());
                (download ? script->downloads : script->installs)
                    .push_back(t == titles.end() ? "<unknown>" : t->second);
            }
            auto answer = std::make_shared<fake::FakeObject>();
            answer->set("ResultCode", download ? script->downloadResult : script->installResult)
                .set("HResult", Variant::ofInt(static_cast<std::int32_t>(script->resultCode)))
                .set("RebootRequired", Variant::ofBool(!download && script->rebootRequired));
            return fake::Value{answer};
        });
        return worker;
    };
    agent.session->on("CreateUpdateDownloader",
                      [job](std::span<const Variant>) -> fake::Value { return job("Download"); });
    agent.session->on("CreateUpdateInstaller",
                      [job](std::span<const Variant>) -> fake::Value { return job("Install"); });
    host.addObject("Microsoft.Update.Session", agent.session);
    host.automation().addFactory("Microsoft.Update.StringColl",
                                 [collections] { return collections->make(); });
    host.automation().addFactory("Microsoft.Update.UpdateColl",
                                 [collections] { return collections->make(); });
    auto info = std::make_shared<fake::FakeObject>();
    info->on("RebootRequired", [script = agent.script](std::span<const Variant>) -> fake::Value {
        return Variant::ofBool(script->restartPending);
    });
    host.addObject("Microsoft.Update.SystemInfo", info);
    return agent;
}

}  // namespace xl::test
