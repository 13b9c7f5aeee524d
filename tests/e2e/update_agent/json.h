// The little JSON the fake update agent reads its scenario from: enough for objects, arrays, texts, numbers,
// true, false and null, with \u escapes (surrogate pairs included) turned into UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fakeagent {

struct Json;
using JsonPtr = std::shared_ptr<const Json>;

struct Json {
    enum class Kind { Null, Bool, Number, Text, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    bool integral = false;  // written without a point or exponent
    std::string text;       // the text, or a number as written
    std::vector<JsonPtr> items;
    std::vector<std::pair<std::string, JsonPtr>> members;  // in the order written

    // A member by name, ignoring ASCII case as automation names do; nullptr when absent.
    const Json* member(std::string_view name) const;
};

// nullptr and a reason in `error` when the text is not one JSON value.
JsonPtr parseJson(std::string_view text, std::string& error);

}  // namespace fakeagent
