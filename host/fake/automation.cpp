/*
 * Answers automation calls from objects held in memory. create turns an identifier into an object
 * id; get and call both go through invoke, which finds the object by its id, runs the named member
 * and gives an object in the result an id of its own. create, get, call and put ask failures_
 * first and leave an error code for the calling thread, 0 on success. mu_ guards the tables but is
 * released while factories and members run, as they may call back in.
 */
#include "host/fake/automation.h"

#include "host/fake/failures.h"
#include "host/fake/wildcard.h"

namespace xl::fake {

namespace {
// The codes the platform gives for the same failures.
constexpr std::uint32_t kFailed = 0x80004005;       // E_FAIL: a call told to fail
constexpr std::uint32_t kNoObject = 0x80004003;     // E_POINTER: no such object
constexpr std::uint32_t kUnknownName = 0x80020006;  // DISP_E_UNKNOWNNAME
constexpr std::uint32_t kNoClass = 0x800401F3;      // CO_E_CLASSSTRING: no such programmatic identifier
}  // namespace

// ---- FakeObject

FakeObject& FakeObject::set(std::string_view name, Value value) {
    // The lambda holds its own copy and ignores the arguments. A later set or on with the same
    // name, in whatever case, replaces it.
    members_[asciiLower(name)] = [value](std::span<const Variant>) { return value; };
    return *this;
}

FakeObject& FakeObject::on(std::string_view name, Member member) {
    members_[asciiLower(name)] = std::move(member);
    return *this;
}

FakeObject& FakeObject::fail(std::string_view name, std::uint32_t code) {
    // Kept apart from members_, and invoke looks here first, so a failure wins even over a member
    // set afterwards.
    failures_[asciiLower(name)] = code;
    return *this;
}

ObjectPtr FakeObject::collection(std::vector<ObjectPtr> items) {
    auto c = std::make_shared<FakeObject>();
    c->set("Count", Variant::ofInt(static_cast<std::int64_t>(items.size())));
    // The list is captured by copy, so the collection shares ownership of its elements and its
    // Count and Item cannot drift apart.
    c->on("Item", [items](std::span<const Variant> args) -> Value {
        if (args.empty()) return Variant{};
        const Variant& a = args[0];
        // A Double index is cut toward zero: 1.9 picks element 1.
        std::int64_t i = a.kind == Variant::Kind::Double ? static_cast<std::int64_t>(a.number) : a.integer;
        // The empty answer is a normal result, so lastError is 0 after it; with three items, 3 and
        // -1 both end here.
        if (i < 0 || i >= static_cast<std::int64_t>(items.size())) return Variant{};
        return items[static_cast<std::size_t>(i)];
    });
    return c;
}

// ---- FakeAutomation

void FakeAutomation::addObject(std::string_view progId, ObjectPtr object) {
    std::lock_guard lock(mu_);
    progIds_[asciiLower(progId)] = std::move(object);
}

void FakeAutomation::addFactory(std::string_view progId, std::function<ObjectPtr()> make) {
    std::lock_guard lock(mu_);
    factories_[asciiLower(progId)] = std::move(make);
}

ObjectPtr FakeAutomation::objectOf(const Variant& value) const {
    if (value.kind != Variant::Kind::Object) return nullptr;
    std::lock_guard lock(mu_);
    auto it = objects_.find(value.object);
    return it == objects_.end() ? nullptr : it->second;
}

std::size_t FakeAutomation::liveObjects() const {
    std::lock_guard lock(mu_);
    // Counts ids, not distinct objects: one object handed out twice counts as two until both ids
    // are released.
    return objects_.size();
}

std::uint32_t FakeAutomation::lastError() const {
    std::lock_guard lock(mu_);
    auto it = lastErrors_.find(std::this_thread::get_id());
    return it == lastErrors_.end() ? 0u : it->second;
}

void FakeAutomation::setLastError(std::uint32_t code) {
    std::lock_guard lock(mu_);
    lastErrors_[std::this_thread::get_id()] = code;
}

Variant FakeAutomation::store(const Value& value) {
    if (const auto* v = std::get_if<Variant>(&value)) return *v;
    if (std::holds_alternative<Failure>(value)) return Variant{};
    const ObjectPtr& object = std::get<ObjectPtr>(value);
    if (!object) return Variant{};
    // Ids only go up, so a released one is not handed out again, and storing the same object twice
    // gives two independent ids.
    ObjectId id = nextObject_++;
    objects_[id] = object;
    return Variant::ofObject(id);
}

std::optional<ObjectId> FakeAutomation::create(std::string_view progId) {
    if (failures_.fails(HostCall::AutomationCreate, progId)) {
        setLastError(kFailed);
        return std::nullopt;
    }
    std::optional<ObjectId> made;
    {
        std::lock_guard lock(mu_);
        auto it = progIds_.find(asciiLower(progId));
        // A registered object wins over a factory with the same identifier, and each create gives
        // that same object under a new id.
        if (it != progIds_.end()) made = store(it->second).object;
    }
    if (!made) {
        std::function<ObjectPtr()> make;
        {
            std::lock_guard lock(mu_);
            auto it = factories_.find(asciiLower(progId));
            // Copied out so that it can run after the lock is gone.
            if (it != factories_.end()) make = it->second;
        }
        if (make) {
            ObjectPtr object = make();  // outside the lock: a factory may use the fake itself
            std::lock_guard lock(mu_);
            // A factory that returns null leaves made empty, which ends as kNoClass below.
            if (object) made = store(object).object;
        }
    }
    setLastError(made ? 0 : kNoClass);
    return made;
}

Variant FakeAutomation::get(ObjectId object, std::string_view name, std::span<const Variant> args) {
    if (failures_.fails(HostCall::AutomationGet, name)) {
        setLastError(kFailed);
        return Variant{};
    }
    return invoke(object, name, args);
}

Variant FakeAutomation::call(ObjectId object, std::string_view name, std::span<const Variant> args) {
    if (failures_.fails(HostCall::AutomationCall, name)) {
        setLastError(kFailed);
        return Variant{};
    }
    return invoke(object, name, args);
}

Variant FakeAutomation::invoke(ObjectId object, std::string_view name, std::span<const Variant> args) {
    // A copy of the member, so it stays valid while it runs even if it releases its own object or
    // replaces itself.
    Member member;
    std::uint32_t error = 0;
    {
        std::lock_guard lock(mu_);
        auto it = objects_.find(object);
        if (it == objects_.end()) {
            error = kNoObject;
        } else {
            FakeObject& target = *it->second;
            // Noted before the lookup, so unknown and failing names are recorded too, in the
            // caller's spelling; calls refused by failures_ do not get this far.
            target.calls.emplace_back(name);
            auto f = target.failures_.find(asciiLower(name));
            auto m = target.members_.find(asciiLower(name));
            if (f != target.failures_.end())
                error = f->second;
            else if (m == target.members_.end())
                error = kUnknownName;
            else
                member = m->second;
        }
    }
    if (error != 0) {
        setLastError(error);
        return Variant{};
    }
    Value result = member(args);  // outside the lock: a member may use the fake itself
    if (const auto* failure = std::get_if<Failure>(&result)) {
        setLastError(failure->code);
        return Variant{};
    }
    Variant answer;
    {
        std::lock_guard lock(mu_);
        answer = store(result);
    }
    // Set last, because calls the member made on this thread may have left their own codes. It
    // must stay outside the block above: setLastError takes mu_ itself, and the mutex is not
    // recursive.
    setLastError(0);
    return answer;
}

bool FakeAutomation::put(ObjectId object, std::string_view name, const Variant& value) {
    if (failures_.fails(HostCall::AutomationPut, name)) {
        setLastError(kFailed);
        return false;
    }
    bool done = false;
    {
        std::lock_guard lock(mu_);
        auto it = objects_.find(object);
        if (it != objects_.end()) {
            // Only recorded, under the name as spelled: a later get still answers from members_,
            // and "Value" and "value" are two entries.
            it->second->puts_[std::string(name)] = value;
            done = true;
        }
    }
    setLastError(done ? 0 : kNoObject);
    return done;
}

void FakeAutomation::release(ObjectId object) {
    std::lock_guard lock(mu_);
    // Drops this id's share only; the object lives on while a registration, a collection or
    // another id holds it. An unknown id is ignored.
    objects_.erase(object);
}

}  // namespace xl::fake
