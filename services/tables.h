// The three fixed tiers of Windows services that the one-click optimisation works through, and the five
// actions it takes on them. Nothing outside the program adds to, removes from or reorders these tables.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace xl {

struct ServiceEntry {
    std::string_view keyName;      // what sc takes on its command line
    std::string_view displayName;  // what the progress rows show; never placed into a command line
};

enum class Tier { Disable, Manual, Auto };

enum class ServiceAction {
    SetDisabled,  // sc config KEY start= disabled
    SetManual,    // sc config KEY start= demand
    SetAuto,      // sc config KEY start= auto
    Stop,         // sc stop KEY
    Start,        // sc start KEY
};

extern const std::array<ServiceEntry, 30> kDisableTier;
extern const std::array<ServiceEntry, 21> kManualTier;
extern const std::array<ServiceEntry, 28> kAutoTier;

// Positions of the manual tier (counted from 1) whose services are started rather than stopped.
inline constexpr std::array<int, 4> kManualStartSet{6, 12, 16, 17};

struct TierTable {
    Tier tier;
    std::span<const ServiceEntry> entries;
};

// The tiers in the order the run processes them: disable, manual, automatic.
std::span<const TierTable> tiersInOrder();

// The actions for the entry at `position` (from 1) of `tier`, in the order they run: the start type first,
// then the stop or start that goes with it.
std::span<const ServiceAction> actionsFor(Tier tier, int position);

std::string commandLine(ServiceAction action, std::string_view keyName);
std::string_view statusText(ServiceAction action);

// The progress row: the status text directly followed by the display name.
std::string progressRow(ServiceAction action, const ServiceEntry& entry);

// The entry of the three tiers with this key name, in any letter case (as the service manager compares
// them); nullptr when the program does not handle that service.
const ServiceEntry* findService(std::string_view keyName);

}  // namespace xl
