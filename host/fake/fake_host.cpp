#include "host/fake/fake_host.h"

namespace xl::fake {

FakeHost::FakeHost() = default;

FakeHost::~FakeHost() {
    // The workers may still use any part, and may wait for a box: they end before any part goes.
    threads_.requestStop();
    window_.joinWorkers();
}

std::optional<std::string> FakeHost::registryValue(std::string_view path) const {
    std::optional<RegistryValue> value = registry_.value(RegistryRoot::CurrentUser, path);
    return value ? textOf(*value) : std::nullopt;
}

}  // namespace xl::fake
