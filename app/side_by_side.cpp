#include "app/side_by_side.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace xl {

void runSideBySide(std::size_t count, const std::function<void()>& work,
                   const std::function<bool()>& mayStart) {
    std::mutex mu;
    std::exception_ptr fault;  // the first one, under `mu`
    const auto share = [&] {
        try {
            work();
        } catch (...) {
            std::lock_guard lock(mu);
            if (!fault) fault = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    if (count > 1) helpers.reserve(count - 1);
    try {
        for (std::size_t t = 1; t < count && mayStart(); ++t) helpers.emplace_back(share);
    } catch (const std::system_error&) {
        // The system has no more threads to give: the work is shared by those there are.
    }
    share();
    for (std::thread& helper : helpers) helper.join();
    if (fault) std::rethrow_exception(fault);
}

}  // namespace xl
