#pragma once
// Writing "driver", the one-line file in the working folder that names the price database folder.

#include <filesystem>
#include <string>

namespace quelbo {

// The first line of "driver" for `databaseFolder`, ending in '/', quoted where a comma or a blank
// would cut it short; CR LF. Throws DataError for a name "driver" cannot carry.
std::string DriverText(const std::filesystem::path& databaseFolder);

// Replaces `workDir`/"driver" whole, so that a failed write leaves the old one. Throws DataError.
void WriteDriverFile(const std::filesystem::path& workDir, const std::filesystem::path& databaseFolder);

}  // namespace quelbo
