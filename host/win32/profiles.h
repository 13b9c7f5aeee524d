// Accounts and profiles: the system's list of profiles, the account the process runs as, and the person
// signed in to the process's session (who may be someone else: an administrator's password at the consent
// prompt, SYSTEM under a task).
#pragma once

#include "app/host.h"

namespace xl::win32 {

class Win32Profiles final : public Profiles {
  public:
    std::optional<ProfileList> profileList() override;
    Account processAccount() override;
    std::optional<Account> desktopUser() override;
    std::optional<Account> findAccount(std::string_view nameOrSid) override;
};

}  // namespace xl::win32
