/*
 * Reads, checks, writes and applies the named profiles of the strategy lab. SetProfileValue is the
 * one place that checks a setting's name and range, and SetProfileParam, ParseProfiles and the
 * sweep all pass through it. ProfileValueText gives back text that SetProfileValue accepts.
 * ProfilesText writes only the settings that differ from a default Profile, so ParseProfiles
 * rebuilds each profile from the defaults plus the lines under its [name]. ReadProfiles and
 * SaveProfile work on a ProfileBook, and a save re-reads the file before it writes the whole file
 * anew.
 */
#include "lab/Profile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "data/DataError.h"
#include "data/FileIo.h"

namespace quelbo {

namespace {

// Size limit handed to ReadFileWhole when the profiles file is read.
constexpr size_t kProfilesLimit = 1024 * 1024;

// Parses the whole of `value` as a finite number within [lo, hi]. The general format takes both
// "92" and "9.2e1". Trailing text, as in "92%", leaves r.ptr short of end and is refused, and the
// message names the setting and its range.
double Number(const std::string& name, const std::string& value, double lo, double hi) {
  double v = 0;
  const char* end = value.data() + value.size();
  const auto r = std::from_chars(value.data(), end, v, std::chars_format::general);
  if (value.empty() || r.ec != std::errc() || r.ptr != end || !std::isfinite(v) || v < lo || v > hi) {
    // Shortest text that reads back to the same bound, so the message reads "0 to 100" rather than
    // padded digits.
    auto text = [](double x) {
      char buf[32];
      return std::string(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
    };
    throw std::invalid_argument(name + " needs a number from " + text(lo) + " to " + text(hi) + ", not \"" +
                                value + "\"");
  }
  return v;
}

// Range and syntax are checked by Number first, then fractions are refused: "3.0" passes as 3
// while "3.5" throws. The cast stays within int because hi is an int.
int Whole(const std::string& name, const std::string& value, int lo, int hi) {
  const double v = Number(name, value, lo, hi);
  if (v != std::floor(v)) throw std::invalid_argument(name + " needs a whole number, not \"" + value + "\"");
  return static_cast<int>(v);
}

// Shortest text that reads back to the same double, so the file and the comparison with the
// defaults see "0.5", not padded digits.
std::string Text(double v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Drops trailing spaces, tabs and CR, so a CR LF line split at '\n' loses its CR, then drops
// leading spaces and tabs.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

}  // namespace

// This order is the order ProfilesText writes the settings in and the list an unknown name is
// answered with.
const std::vector<std::string>& ProfileSettingNames() {
  static const std::vector<std::string> names = {"gauge",  "months", "peak-weeks", "shortable-only",
                                                 "min-price", "min-turnover", "target", "stop",
                                                 "horizon", "lending-fee", "commission"};
  return names;
}

void SetProfileValue(Profile& p, const std::string& name, const std::string& value) {
  // "default" clears the gauge so each screening kind keeps its own; any number from 0 to 100 sets
  // one gauge for all kinds.
  if (name == "gauge") {
    if (value == "default") p.gauge.reset();
    else p.gauge = static_cast<float>(Number(name, value, 0, 100));
  } else if (name == "months") {
    p.months = Whole(name, value, 0, 12);
  } else if (name == "peak-weeks") {
    p.peakWeeks = Whole(name, value, 1, 50);
  } else if (name == "shortable-only") {
    // Four spellings are taken for each side; anything else, including an empty value, is refused
    // rather than read as off.
    if (value == "1" || value == "on" || value == "yes" || value == "true") p.shortableOnly = true;
    else if (value == "0" || value == "off" || value == "no" || value == "false") p.shortableOnly = false;
    else throw std::invalid_argument("shortable-only needs on or off, not \"" + value + "\"");
  } else if (name == "min-price") {
    p.minPrice = Number(name, value, 0, 1e9);
  } else if (name == "min-turnover") {
    p.minTurnover = Number(name, value, 0, 1e15);
  } else if (name == "target") {
    p.exit.target = Number(name, value, 0.1, 99);
  } else if (name == "stop") {
    p.exit.stop = Number(name, value, 0.1, 1000);
  } else if (name == "horizon") {
    p.exit.horizon = Whole(name, value, 1, 104);
  } else if (name == "lending-fee") {
    p.exit.lendingFee = Number(name, value, 0, 100);
  } else if (name == "commission") {
    p.exit.commission = Number(name, value, 0, 10);
  } else {
    // Builds the comma-separated list of every known name for the message.
    std::string known;
    for (const std::string& n : ProfileSettingNames()) known += (known.empty() ? "" : ", ") + n;
    throw std::invalid_argument("no setting \"" + name + "\" (settings: " + known + ")");
  }
}

// Splits at the first '=', so a value may itself hold '='. Both sides are trimmed, so "gauge = 92"
// works.
void SetProfileParam(Profile& p, const std::string& nameIsValue) {
  const size_t eq = nameIsValue.find('=');
  if (eq == std::string::npos) throw std::invalid_argument("--param needs NAME=VALUE, not \"" + nameIsValue + "\"");
  SetProfileValue(p, Trim(nameIsValue.substr(0, eq)), Trim(nameIsValue.substr(eq + 1)));
}

std::string ProfileValueText(const Profile& p, const std::string& name) {
  // Each text returned here is one that SetProfileValue takes back, so the file and the sweep's
  // comparisons round-trip.
  if (name == "gauge") return p.gauge ? Text(*p.gauge) : "default";
  if (name == "months") return std::to_string(p.months);
  if (name == "peak-weeks") return std::to_string(p.peakWeeks);
  if (name == "shortable-only") return p.shortableOnly ? "on" : "off";
  if (name == "min-price") return Text(p.minPrice);
  if (name == "min-turnover") return Text(p.minTurnover);
  if (name == "target") return Text(p.exit.target);
  if (name == "stop") return Text(p.exit.stop);
  if (name == "horizon") return std::to_string(p.exit.horizon);
  if (name == "lending-fee") return Text(p.exit.lendingFee);
  if (name == "commission") return Text(p.exit.commission);
  throw std::invalid_argument("no setting \"" + name + "\"");
}

ScreeningSettings ScreeningSettingsOf(const Profile& p) {
  ScreeningSettings s;
  // A set gauge replaces all three screening thresholds at once; an unset one leaves
  // ScreeningSettings' own defaults.
  if (p.gauge) s.gauge1 = s.gauge2 = s.gaugeHigh = *p.gauge;
  s.months = p.months;
  s.peakWeeks = p.peakWeeks;
  s.shortableOnly = p.shortableOnly;
  s.minPrice = p.minPrice;
  s.minTurnover = p.minTurnover;
  return s;
}

BacktestSettings BacktestSettingsOf(const Profile& p) { return BacktestSettings{ScreeningSettingsOf(p), p.exit}; }

std::string ProfilesText(const std::vector<Profile>& profiles) {
  std::string text;
  for (const Profile& p : profiles) {
    // Profiles are separated by a blank line, and every line ends in CR LF.
    if (!text.empty()) text += "\r\n";
    text += "[" + p.name + "]\r\n";
    const Profile standard;
    // Only settings whose text differs from a default Profile are written, so a profile equal to
    // the defaults is written as its [name] alone.
    for (const std::string& n : ProfileSettingNames())
      if (ProfileValueText(p, n) != ProfileValueText(standard, n)) text += n + "=" + ProfileValueText(p, n) + "\r\n";
  }
  return text;
}

std::vector<Profile> ParseProfiles(const std::string& text, const std::string& path) {
  std::vector<Profile> profiles;
  size_t start = 0;
  int lineNo = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    // lineNo counts every line, including blank and comment lines, so error numbers match an
    // editor's.
    ++lineNo;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    auto fail = [&](const std::string& why) {
      throw DataError(path, "line " + std::to_string(lineNo) + ": " + why);
    };
    if (line.front() == '[') {
      // The size check refuses "[]", which would give an empty name.
      if (line.back() != ']' || line.size() < 3) fail("a profile name needs [name]");
      Profile p;
      p.name = line.substr(1, line.size() - 2);
      // The standard name is reserved for the defaults, and a name that appears twice is refused
      // rather than merged.
      if (p.name == kStandardProfile) fail("the standard profile cannot be changed");
      for (const Profile& q : profiles)
        if (q.name == p.name) fail("the profile " + QuotedExcerpt(p.name) + " appears twice");
      profiles.push_back(p);
      continue;
    }
    // Settings apply to the last [name] seen, so a setting before any header has no profile to go
    // to.
    if (profiles.empty()) fail("a setting before the first [name]");
    // A setting's invalid_argument becomes a DataError that carries the path and the line number.
    try {
      SetProfileParam(profiles.back(), line);
    } catch (const std::invalid_argument& e) {
      fail(e.what());
    }
  }
  return profiles;
}

ProfileBook ReadProfiles(const std::filesystem::path& workDir) {
  ProfileBook book;
  book.path = (workDir / kProfilesFile).string();
  std::error_code ec;
  // A missing file, or one whose existence cannot be checked, gives an empty book with no problem.
  if (!std::filesystem::exists(book.path, ec)) return book;
  try {
    // A DataError leaves profiles empty and puts its text in problem, so no profile is taken from
    // a damaged file.
    book.profiles = ParseProfiles(ReadFileWhole(book.path, kProfilesLimit, "profiles"), book.path);
  } catch (const DataError& e) {
    book.problem = e.what();
  }
  return book;
}

void SaveProfile(ProfileBook& book, const Profile& profile) {
  if (profile.name.empty() || profile.name == kStandardProfile)
    throw std::invalid_argument("the standard profile cannot be changed; save under another name");
  // Brackets or a line break would break the name's [name] line when the file is read back.
  if (profile.name.find_first_of("[]\r\n") != std::string::npos)
    throw std::invalid_argument("a profile name cannot hold [, ] or a line break");
  // The file as it is now: another window, or a hand, may have changed it since the book was read,
  // and a save must not take back what they wrote.
  const ProfileBook now = ReadProfiles(std::filesystem::path(book.path).parent_path());
  // A damaged file is left as it is: the save is refused rather than overwriting what could not be
  // read.
  book.problem = now.problem;
  if (!book.problem.empty()) throw DataError(book.path, "not replaced, it could not be read: " + book.problem);
  book.profiles = now.profiles;
  std::vector<Profile> next = book.profiles;
  const auto it = std::find_if(next.begin(), next.end(), [&](const Profile& p) { return p.name == profile.name; });
  // A profile of the same name is replaced in place, keeping the file's order; a new name goes
  // last.
  if (it != next.end()) *it = profile;
  else next.push_back(profile);
  ReplaceFileAtomically(book.path, ProfilesText(next), "profiles");
  // The book takes the new list only after the write has succeeded; if the write throws, the book
  // holds the file as re-read.
  book.profiles = std::move(next);
}

std::optional<Profile> FindProfile(const ProfileBook& book, const std::string& name) {
  // The standard name gives the defaults whatever the file holds.
  if (name == kStandardProfile) return Profile{};
  for (const Profile& p : book.profiles)
    if (p.name == name) return p;
  return std::nullopt;
}

}  // namespace quelbo

namespace quelbo {
ScreeningSettings ScreeningSettingsFor(const Profile& profile, const std::string& dataRoot) {
  ScreeningSettings s = ScreeningSettingsOf(profile);
  // Margin marks are read only with shortable-only on; they are held as shared const, so copies of
  // the settings share one set.
  if (s.shortableOnly) s.marks = std::make_shared<const MarginMarks>(ReadMarginMarks(dataRoot));
  return s;
}
}  // namespace quelbo
