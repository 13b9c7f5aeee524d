/*
 * Checks the holder that wraps automation objects, and the helpers that turn a Variant into a
 * number, a text or a truth value. The first test fetches from a small tree of fake objects inside
 * an inner scope, then asks the host how many are still held. The second runs a table of values
 * through the conversions.
 */
#include <gtest/gtest.h>

#include "app/automation_object.h"
#include "host/fake/fake_host.h"

namespace xl {
namespace {

TEST(AutomationObject, EveryObjectObtainedIsReleasedWhateverTheCallerDoesWithIt) {
    fake::FakeHost fake;
    auto child = std::make_shared<fake::FakeObject>();
    auto root = std::make_shared<fake::FakeObject>();
    root->set("Child", child).set("Name", Variant::ofText("root"));
    fake.addObject("Test.Root", root);
    {
        AutomationObject r = AutomationObject::create(fake.automation(), "Test.Root");
        ASSERT_TRUE(r);
        AutomationObject c = r.getObject("Child");
        EXPECT_TRUE(c);
        EXPECT_TRUE(r.get("Child").isEmpty());  // an object where a value was expected is dropped, not leaked
        EXPECT_FALSE(r.getObject("Name"));      // a value where an object was expected gives nothing
        AutomationObject moved = std::move(c);
        // Two are held: the root in r and the child in moved. The move takes over c's hold without
        // adding one, and the child that get dropped is already released.
        EXPECT_EQ(fake.liveObjects(), 2u);
        EXPECT_TRUE(moved.getObject("Missing").get("Anything").isEmpty());  // empty holders call nothing
    }
    EXPECT_EQ(fake.liveObjects(), 0u);
    // One entry shows that the chained get("Anything") never reached the child. The test's own
    // shared pointer keeps the log readable after the release.
    EXPECT_EQ(child->calls, std::vector<std::string>{"Missing"});
}

TEST(AutomationObject, ValueConversions) {
    struct Case {
        const char* name;
        Variant v;
        bool number;
        double asNumber;
        std::string asText;
        bool asBool;
    } cases[] = {
        {"int", Variant::ofInt(-42), true, -42, "-42", true},
        {"double", Variant::ofDouble(12.5), true, 12.5, "12.5", true},
        {"zero", Variant::ofDouble(0), true, 0, "0", false},
        {"decimal text", Variant::ofText(" 123456789012.25 "), true, 123456789012.25, " 123456789012.25 ",
         true},
        {"text", Variant::ofText("abc"), false, 0, "abc", false},
        {"number then junk", Variant::ofText("12abc"), false, 0, "12abc", false},
        {"true text", Variant::ofText("True"), false, 0, "True", true},
        {"bool", Variant::ofBool(true), false, 0, "", true},
        {"empty", Variant{}, false, 0, "", false},
        {"null", Variant::null(), false, 0, "", false},
    };
    // A text must be a number as a whole: blanks around it pass, but "12abc" gives 0, not 12.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isNumber(c.v), c.number);
        EXPECT_EQ(variantNumber(c.v), c.asNumber);
        EXPECT_EQ(variantText(c.v), c.asText);
        EXPECT_EQ(variantBool(c.v), c.asBool);
    }
}

}  // namespace
}  // namespace xl
