/*
 * Answers questions about accounts and profiles from values kept under mu_, which the constructor
 * fills and the setters replace. The process account and the desktop user are also entered in
 * accounts_, the map findAccount searches, so a test need not add them twice. A scripted failure
 * comes back as nullopt, decided before the lock is taken.
 */
#include "host/fake/profiles.h"

#include <algorithm>

#include "host/fake/failures.h"

namespace xl::fake {

namespace {

// Ignores case for ASCII letters only. The sizes are compared first because std::equal is given no
// end for b.
bool sameText(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// "PC\user" answers to "user" as well.
bool namesAccount(const Account& account, std::string_view name) {
    if (sameText(account.sid, name) || sameText(account.name, name)) return true;
    const std::size_t slash = account.name.find('\\');
    // For "NT AUTHORITY\SYSTEM" the part after the backslash is "SYSTEM", so "system" finds it.
    return slash != std::string::npos && sameText(std::string_view(account.name).substr(slash + 1), name);
}

}  // namespace

FakeProfiles::FakeProfiles(const Failures& failures) : failures_(failures) {
    const Account user{std::string(kFakeUserSid), std::string(kFakeUserName)};
    list_.profilesFolder = "%SystemDrive%\\Users";
    list_.publicFolder = "%SystemDrive%\\Users\\Public";
    list_.defaultFolder = "%SystemDrive%\\Users\\Default";
    list_.programData = "%SystemDrive%\\ProgramData";
    list_.profiles.push_back(
        {std::string(kSystemSid), "%systemroot%\\system32\\config\\systemprofile", true});
    list_.profiles.push_back({user.sid, "C:\\Users\\user", true});
    process_ = user;
    desktop_ = user;
    accounts_[user.sid] = user;
    accounts_[std::string(kSystemSid)] = {std::string(kSystemSid), "NT AUTHORITY\\SYSTEM"};
}

void FakeProfiles::setProfileList(ProfileList list) {
    std::lock_guard lock(mu_);
    list_ = std::move(list);
}

void FakeProfiles::addProfile(ProfileEntry entry) {
    std::lock_guard lock(mu_);
    list_.profiles.push_back(std::move(entry));
}

void FakeProfiles::setProcessAccount(Account account) {
    std::lock_guard lock(mu_);
    // Copied before the move below, which may leave the account's strings empty.
    accounts_[account.sid] = account;
    process_ = std::move(account);
}

void FakeProfiles::setDesktopUser(std::optional<Account> user) {
    std::lock_guard lock(mu_);
    // With nullopt nobody is signed in, but the former desktop user stays known to findAccount.
    if (user) accounts_[user->sid] = *user;
    desktop_ = std::move(user);
}

void FakeProfiles::addAccount(Account account) {
    std::lock_guard lock(mu_);
    accounts_[account.sid] = std::move(account);
}

std::optional<ProfileList> FakeProfiles::profileList() {
    if (failures_.fails(HostCall::ProfileList)) return std::nullopt;
    std::lock_guard lock(mu_);
    return list_;
}

Account FakeProfiles::processAccount() {
    std::lock_guard lock(mu_);
    return process_;
}

std::optional<Account> FakeProfiles::desktopUser() {
    if (failures_.fails(HostCall::DesktopUser)) return std::nullopt;
    std::lock_guard lock(mu_);
    return desktop_;
}

std::optional<Account> FakeProfiles::findAccount(std::string_view nameOrSid) {
    if (failures_.fails(HostCall::FindAccount, nameOrSid)) return std::nullopt;
    std::lock_guard lock(mu_);
    // Goes in SID order and the first match wins: of "PC\ann" and "LAB\ann", the one whose SID
    // string sorts first answers to "ann".
    for (const auto& [sid, account] : accounts_)
        if (namesAccount(account, nameOrSid)) return account;
    return std::nullopt;
}

}  // namespace xl::fake
