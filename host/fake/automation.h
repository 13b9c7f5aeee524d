// Automation objects from fixtures: a test builds FakeObjects that answer late-bound names and registers them
// under programmatic identifiers; the program creates them and walks them as it walks the real ones.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/host.h"

namespace xl::fake {

class Failures;
class FakeObject;
using ObjectPtr = std::shared_ptr<FakeObject>;
// A member call that fails with the platform error code (an HRESULT), as a server's exception does.
struct Failure {
    std::uint32_t code = 0x80004005;
};
// What a member yields: a plain value, another object, or a failure.
using Value = std::variant<Variant, ObjectPtr, Failure>;
using Member = std::function<Value(std::span<const Variant> args)>;

// An automation object answering late-bound names (case-insensitive, as automation is).
class FakeObject {
  public:
    FakeObject& set(std::string_view name, Value value);   // a property or method returning a fixed value
    FakeObject& on(std::string_view name, Member member);  // a member computed from its arguments
    // A member that fails with the platform error code `code` (an HRESULT), as a server's exception does.
    FakeObject& fail(std::string_view name, std::uint32_t code);
    // "Count" and "Item"(index from 0) over the given elements; an index outside yields an empty value.
    static ObjectPtr collection(std::vector<ObjectPtr> items);

    const std::map<std::string, Variant>& puts() const { return puts_; }  // properties written, by name
    std::vector<std::string> calls;                                       // member names used, in order

  private:
    friend class FakeAutomation;
    std::map<std::string, Member> members_;          // lower-case names
    std::map<std::string, std::uint32_t> failures_;  // lower-case names -> error code
    std::map<std::string, Variant> puts_;
};

class FakeAutomation final : public Automation {
  public:
    explicit FakeAutomation(const Failures& failures) : failures_(failures) {}

    void addObject(std::string_view progId, ObjectPtr object);  // what create(progId) yields
    // create(progId) yields a new object from `make` each time, as a class of collections does.
    void addFactory(std::string_view progId, std::function<ObjectPtr()> make);
    // The object a Variant handed to a member names (an argument, a property written); null when none.
    ObjectPtr objectOf(const Variant& value) const;
    std::size_t liveObjects() const;  // handed out and not released

    std::optional<ObjectId> create(std::string_view progId) override;
    Variant get(ObjectId object, std::string_view name, std::span<const Variant> args = {}) override;
    bool put(ObjectId object, std::string_view name, const Variant& value) override;
    Variant call(ObjectId object, std::string_view name, std::span<const Variant> args = {}) override;
    void release(ObjectId object) override;
    std::uint32_t lastError() const override;

  private:
    Variant invoke(ObjectId object, std::string_view name, std::span<const Variant> args);
    Variant store(const Value& value);  // caller holds mu_
    void setLastError(std::uint32_t code);

    const Failures& failures_;
    mutable std::mutex mu_;
    std::map<std::string, ObjectPtr> progIds_;                     // lower-case
    std::map<std::string, std::function<ObjectPtr()>> factories_;  // lower-case
    std::map<ObjectId, ObjectPtr> objects_;
    ObjectId nextObject_ = 1;
    std::map<std::thread::id, std::uint32_t> lastErrors_;  // each thread's own, as the interface says
};

}  // namespace xl::fake
