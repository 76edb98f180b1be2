#pragma once
// frmMSG "大勢判断": before a short-sell search, the advice for the market at the search week in
// four lines beside an advisor picture. "はい" runs the search, "いいえ" (also Escape) goes back to
// the chart. It can be left only through these two answers.

#include <QPixmap>
#include <QPointer>
#include <array>
#include <functional>
#include <optional>

#include "platform/Form.h"

namespace quelbo {

struct SharedState;
struct ScreeningResult;

namespace platform {
class CommandButton;
class Dialogs;
class ImageControl;
class Label;
}  // namespace platform

class JudgmentDialog : public platform::Form {
  Q_OBJECT

 public:
  enum class Button { Yes = 0, No = 1 };  // "はい", "いいえ"

  // `chart` gets the keyboard focus back on "いいえ".
  JudgmentDialog(SharedState& state, platform::Dialogs& dialogs, QWidget* chart, QWidget* parent = nullptr);
  ~JudgmentDialog() override;

  // Judges the market at state.SearchBar and shows the advice: what every opening does.
  void Judge();
  int judgmentRow() const { return row_; }

  void ButtonClick(Button button);

  // After the run of "はい": what it found, or nullopt when a data problem stopped it.
  std::function<void(const std::optional<ScreeningResult>&)> onScreened;

  platform::ImageControl& Image1() { return *image1_; }
  platform::ImageControl& Image2() { return *image2_; }
  // 0..3 the message lines, 4 the fixed line above the buttons.
  platform::Label& Label1(int index) { return *label1_.at(static_cast<size_t>(index)); }
  platform::CommandButton& button(Button b) { return *command1_.at(static_cast<size_t>(b)); }

  // The advisor picture of the window's design, shown when a row's picture cannot be read.
  static QPixmap DesignPicture();

 protected:
  void onLoad() override;
  void onQueryUnload(bool& cancel) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Leave();

  SharedState& state_;
  platform::Dialogs& dialogs_;
  QPointer<QWidget> chart_;
  int row_ = 0;
  bool leaving_ = false;

  platform::ImageControl* image1_ = nullptr;
  platform::ImageControl* image2_ = nullptr;
  std::array<platform::Label*, 5> label1_{};
  std::array<platform::CommandButton*, 2> command1_{};
};

}  // namespace quelbo
