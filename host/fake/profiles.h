// Accounts and profiles: a profile list, a process account and a desktop user that the test scripts. To
// begin with the machine has one user, "PC\user" (S-1-5-21-1-2-3-1001), signed in and running the program,
// whose profile C:\Users\user is listed with its hive loaded; the list's own values are Windows' defaults.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "app/host.h"

namespace xl::fake {

class Failures;

inline constexpr std::string_view kFakeUserSid = "S-1-5-21-1-2-3-1001";
inline constexpr std::string_view kFakeUserName = "PC\\user";
inline constexpr std::string_view kSystemSid = "S-1-5-18";

class FakeProfiles final : public Profiles {
  public:
    explicit FakeProfiles(const Failures& failures);

    // ---- scripting
    void setProfileList(ProfileList list);
    void addProfile(ProfileEntry entry);  // appended to the list
    void setProcessAccount(Account account);
    void setDesktopUser(std::optional<Account> user);
    void addAccount(Account account);  // known to findAccount (the process's and desktop's accounts are too)

    // ---- the service
    std::optional<ProfileList> profileList() override;
    Account processAccount() override;
    std::optional<Account> desktopUser() override;
    std::optional<Account> findAccount(std::string_view nameOrSid) override;

  private:
    const Failures& failures_;
    mutable std::mutex mu_;
    ProfileList list_;
    Account process_;
    std::optional<Account> desktop_;
    std::map<std::string, Account> accounts_;  // by SID
};

}  // namespace xl::fake
