// The strategy lab's profiles: bytes as "profiles.txt", read as the window "検証" reads them; what
// reads, written back, reads the same; a file that cannot be read is named and never replaced.

#include <cstdint>
#include <string>

#include "FuzzFolder.h"
#include "data/DataError.h"
#include "lab/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quelbo;
  const auto path = fuzz::Folder() / kProfilesFile;
  fuzz::WriteFile(path, data, size);
  ProfileBook book = ReadProfiles(fuzz::Folder());
  if (!book.problem.empty()) {
    if (!book.profiles.empty()) __builtin_trap();
    Profile p;
    p.name = "x";
    try {
      SaveProfile(book, p);
      __builtin_trap();  // a damaged file must never be replaced
    } catch (const DataError&) {
    }
    return 0;
  }
  // Written back, the profiles read the same (an error here is a crash).
  const std::string text = ProfilesText(book.profiles);
  if (ParseProfiles(text, path.string()) != book.profiles) __builtin_trap();
  for (const Profile& p : book.profiles) {
    for (const std::string& name : ProfileSettingNames()) {
      Profile q = p;
      SetProfileValue(q, name, ProfileValueText(p, name));
      if (!(q == p)) __builtin_trap();
    }
  }
  return 0;
}
