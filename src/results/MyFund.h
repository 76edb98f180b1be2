#pragma once
// Registering a result list into one of the fifty My Fund lists: one 40-byte record per row in
// the transfer file "INPTMP<n>" of the working folder, from a chosen slot on.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quelbo {

struct SharedState;

inline constexpr int kFundLists = 50;
inline constexpr int kFundSlots = 999;
inline constexpr int kFundRecordSize = 40;

// An input-box answer (CP932): its leading numeric part (blanks anywhere ignored, full-width digits,
// point, signs and blank read as their half-width selves; empty or non-numeric text reads 0), rounded to a whole number with halves to even. nullopt when the value lies
// beyond the 16-bit range, which ends the registration.
std::optional<int16_t> ReadAnswer(const std::string& text);

inline bool FundNumberInRange(int n) { return n >= 1 && n <= kFundLists; }
inline bool FundSlotInRange(int k) { return k >= 1 && k <= kFundSlots; }

std::filesystem::path FundFilePath(const std::filesystem::path& workDir, int fundNumber);
// Slot k covers 40k - 1 .. 40k + 38; the first 39 bytes of the file are never written.
inline long FundOffset(int slot) { return 40L * slot - 1; }

// Code, ResultDate - 20000000 and close as little-endian floats, then 28 zero bytes.
std::array<unsigned char, kFundRecordSize> MakeFundRecord(float code, int32_t resultDate, float close);

struct FundWriteStatus {
  bool ok = true;
  int rowsWritten = 0;  // records written completely, from the start slot on
  std::string path;     // the transfer file
  // When !ok, either the file failed (errorNumber, reason = SystemReason text) or a cell is not a
  // number (badRow, badColumn 1 or 3, badText its CP932 text).
  int errorNumber = 0;
  std::string reason;
  int badRow = 0;
  int badColumn = 0;
  std::string badText;
};

// Writes data rows 1.. of `cells` (flat, 8 columns, row 0 the header; column 1 code, column 3
// close) from slot `start` on, stopping after slot 999. The file is opened for reading and
// writing without truncation and created when missing, never through a symbolic link; other bytes
// keep their values. Stops at the first failure; what was written before stays, and a file this
// call created is removed when no record got into it.
FundWriteStatus WriteFundRecords(const std::filesystem::path& workDir, int fundNumber, int start,
                                 const std::vector<std::string>& cells, int32_t resultDate);

// The two questions, CP932 texts.
struct FundQuestion {
  std::string prompt, title, defaultAnswer;
};
FundQuestion FundNumberQuestion();
FundQuestion FundSlotQuestion(int fundNumber);
// Asked before records already in `slots` (ascending) would be written over; answered yes or no.
FundQuestion FundOverwriteQuestion(int fundNumber, const std::vector<int>& slots);

// The slots of start .. start + count - 1 (at most slot 999) that hold a record (any byte not
// zero) in list `fundNumber`'s transfer file. None when there is no such file; a file that cannot
// be read is left to the write to report.
std::vector<int> OccupiedFundSlots(const std::filesystem::path& workDir, int fundNumber, int start, int count);
// "1〜3, 7" (UTF-8): the slots as runs, at most `maxRuns` of them and "…" after.
std::string SlotRunsText(const std::vector<int>& slots, size_t maxRuns = 6);

struct FundResult {
  enum class Outcome {
    Written,  // every row that fits was written
    Refused,  // an answer out of range, empty or cancelled, or no to overwriting: nothing written
    Failed,   // the file could not be opened or written, or a cell is not a number
  };
  Outcome outcome = Outcome::Refused;
  int question = 0;     // Refused: the question (1 list, 2 slot, 3 overwrite) whose answer ended it
  int fundNumber = 0;   // as read (0 when refused at the first question)
  int start = 0;        // as read
  FundWriteStatus status;
};

// Asks for a list (1..50) and a start slot (1..999) through `ask`, which returns the answer text
// ("" for a cancel), then writes the rows of `cells` with state.ResultDate. With `confirm`, slots
// that already hold records are named to it first, and only its yes writes over them; without it
// they are written over (the command line, where the arguments are the answer).
using FundAsk = std::function<std::string(const FundQuestion&)>;
using FundConfirm = std::function<bool(const FundQuestion&)>;
FundResult RegisterMyFund(const SharedState& state, const std::vector<std::string>& cells,
                          const FundAsk& ask, const FundConfirm& confirm = {});
// The same for a list whose search date is `resultDate`, into the transfer files of `workDir`.
FundResult RegisterMyFund(const std::filesystem::path& workDir, int32_t resultDate,
                          const std::vector<std::string>& cells, const FundAsk& ask,
                          const FundConfirm& confirm = {});

}  // namespace quelbo
