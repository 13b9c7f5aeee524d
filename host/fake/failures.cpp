/*
 * Keeps a list of conditions per host call and reports a failure when one is empty or returns
 * true, trying them on a copy taken under the lock.
 */
#include "host/fake/failures.h"

namespace xl::fake {

void Failures::add(HostCall call, Condition when) {
    std::lock_guard lock(mu_);
    switches_[call].push_back(std::move(when));
}

bool Failures::fails(HostCall call, std::string_view text) const {
    std::vector<Condition> conditions;
    {
        std::lock_guard lock(mu_);
        auto it = switches_.find(call);
        if (it == switches_.end()) return false;
        conditions = it->second;
    }
    for (const Condition& when : conditions)
        if (!when || when(text)) return true;
    return false;
}

}  // namespace xl::fake
