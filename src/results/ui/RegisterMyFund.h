#pragma once
// "ファンド" of the result list windows: asks for a My Fund list and a start slot and writes the
// list's stocks into that list's transfer file in the working folder. Slots that already hold
// records are named first, and written over only on a yes. A cancel, a no or an answer out of
// range ends it silently; a file that cannot be written, or a cell that is not a number, is told to
// the user with the number of rows written before it; a registration is confirmed with how many
// stocks went into which list from which slot.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "results/MyFund.h"

class QWidget;
class QString;

namespace quelbo {

struct SharedState;
class ResultWindow;

namespace platform {
class Dialogs;
}  // namespace platform

// `cells`: the grid's flat text array (CP932, 8 columns, row 0 the header). The input boxes and
// the message are owned by `owner`.
FundResult RegisterMyFund(QWidget* owner, const SharedState& state, const std::vector<std::string>& cells,
                          platform::Dialogs& dialogs);
// The same for a list whose search date is `resultDate`, into the transfer files of `workDir`.
FundResult RegisterMyFund(QWidget* owner, const std::filesystem::path& workDir, int32_t resultDate,
                          const std::vector<std::string>& cells, platform::Dialogs& dialogs);

// The window's grid and search date, the working folder and the window's dialogs. The shared
// ResultDate belongs to whichever list was loaded last, not necessarily this one.
FundResult RegisterMyFund(ResultWindow& window);

// The message for a failed registration of `rows` data rows.
QString FundFailureText(const FundResult& result, int rows);
// The confirmation of a registration of `rows` data rows.
QString FundDoneText(const FundResult& result, int rows);

}  // namespace quelbo
