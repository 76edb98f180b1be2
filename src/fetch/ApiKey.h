#pragma once
// The data service's key: read from the environment or a file the user alone may read, kept in
// memory only, and never part of a message.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace quelbo::fetch {

// The key cannot be had. The message names the reason, never the key.
class KeyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kKeyVariable = "JQUANTS_API_KEY";

// JQUANTS_API_KEY, "" when unset.
std::string KeyFromEnvironment();
// The first line of `file`, refused when the group or others may read it (as ssh refuses a
// private key) or when it is not a regular file.
std::string KeyFromFile(const std::filesystem::path& file);
// Text from outside (a server's message) with every occurrence of the key blotted out.
std::string WithoutKey(std::string text, const std::string& key);
// No core dump of this process from now on: it holds the key.
void KeepKeyOutOfDumps();

}  // namespace quelbo::fetch
