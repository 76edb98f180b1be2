#pragma once
// A profile of the strategy lab: the screenings' thresholds and the exit rule under one name.
// "標準" is the defaults and is never stored or changed.
//
// Profiles live in the working folder in "profiles.txt" (CP932, CR LF), readable and editable:
//   [name]
//   gauge=92
//   months=3
// A setting a profile leaves out keeps its default.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "backtest/Backtest.h"

namespace quelbo {

inline constexpr const char* kProfilesFile = "profiles.txt";
inline constexpr const char* kStandardProfile = "\x95\x57\x8f\x80";  // "標準" in CP932

struct Profile {
  std::string name = kStandardProfile;  // CP932
  std::optional<float> gauge;  // unset: each kind's own (93 / 90 / 93)
  int months = 4;
  int peakWeeks = 10;
  bool shortableOnly = false;
  double minPrice = 0, minTurnover = 0;
  ExitRule exit;

  bool operator==(const Profile&) const = default;
};

// The names a profile's settings go by, in the order they are written.
const std::vector<std::string>& ProfileSettingNames();

// Sets NAME to VALUE as the command line gives it (`--param NAME=VALUE`). std::invalid_argument with
// a message naming the setting for an unknown name or a value out of its range.
void SetProfileValue(Profile& profile, const std::string& name, const std::string& value);
// "NAME=VALUE".
void SetProfileParam(Profile& profile, const std::string& nameIsValue);
// The value as written in the file and taken back by SetProfileValue.
std::string ProfileValueText(const Profile& profile, const std::string& name);

// What the screenings and the back-test compare for `profile`.
ScreeningSettings ScreeningSettingsOf(const Profile& profile);
BacktestSettings BacktestSettingsOf(const Profile& profile);

// The file's text, and the profiles it holds. ParseProfiles throws DataError(path, line ...) for a
// line it cannot take.
std::string ProfilesText(const std::vector<Profile>& profiles);
std::vector<Profile> ParseProfiles(const std::string& text, const std::string& path);

// The profiles of a working folder. A damaged file is named in `problem`, no profile is read from
// it, and SaveProfile refuses to replace it.
struct ProfileBook {
  std::vector<Profile> profiles;  // without 標準
  std::string problem;            // empty when the file was read (or there is none)
  std::string path;
};
ProfileBook ReadProfiles(const std::filesystem::path& workDir);
// Adds or replaces `profile` by name in the file as it is now (the book is brought up to date with
// it) and writes the file atomically. DataError when the file is damaged or cannot be written;
// std::invalid_argument for 標準 or an empty name.
void SaveProfile(ProfileBook& book, const Profile& profile);
// The named profile (標準 is the defaults); nullopt when the book has none of that name.
std::optional<Profile> FindProfile(const ProfileBook& book, const std::string& name);

}  // namespace quelbo

namespace quelbo {
// The settings of `profile` for the database at `dataRoot`: with shortable-only, the stocks' margin
// marks are read from beside the database (DataError for a damaged file).
ScreeningSettings ScreeningSettingsFor(const Profile& profile, const std::string& dataRoot);
}  // namespace quelbo
