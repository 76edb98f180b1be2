#include "screening/ui/JudgmentDialog.h"

#include <QKeyEvent>
#include <QPushButton>
#include <filesystem>
#include <system_error>

#include "data/SharedState.h"
#include "platform/AppSetup.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Units.h"
#include "screening/MarketJudgment.h"
#include "screening/ui/ScreeningProgressWindow.h"

// The pictures of the window's design live in the ui library; a static library drops them unless
// something refers to them.
static void InitScreeningResources() { Q_INIT_RESOURCE(screening); }

namespace quelbo {

namespace {

const QString kBackdrop = QStringLiteral(":/screening/backdrop.png");
const QString kDesignAdvisor = QStringLiteral(":/screening/advisor-design.gif");

struct LineDesign {
  int left, top;
};
constexpr LineDesign kLines[4] = {{2280, 600}, {2280, 960}, {2280, 1320}, {2280, 1680}};
constexpr int kLineWidth = 5895, kLineHeight = 255;

}  // namespace

JudgmentDialog::JudgmentDialog(SharedState& state, platform::Dialogs& dialogs, QWidget* chart, QWidget* parent)
    : Form(QStringLiteral("大勢判断"), 8400, 4020, QColor(255, 255, 255), parent),
      state_(state),
      dialogs_(dialogs),
      chart_(chart) {
  InitScreeningResources();
  // A title bar without any buttons: the window is left through "はい" or "いいえ" only. A dialog
  // of its parent, so that it stays above the main window, which remains usable beside it.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFont(platform::GothicFont(9.75));

  image1_ = new platform::ImageControl(this);
  image1_->setStretch(true);
  place(image1_, 1680, 120, 6690, 2880);
  image1_->setPicture(QPixmap(kBackdrop));

  image2_ = new platform::ImageControl(this);
  place(image2_, 0, 2160, 1635, 1695);
  image2_->setPicture(DesignPicture());

  for (size_t i = 0; i < 4; ++i) {
    auto* line = new platform::Label(QString(), this);
    line->setTransparent();
    place(line, kLines[i].left, kLines[i].top, kLineWidth, kLineHeight);
    label1_[i] = line;
  }
  auto* fixed = new platform::Label(QStringLiteral("上記内容を承知の上で「空売り検索」に入ります。"), this);
  fixed->setBackColor(QColor(192, 192, 255));
  fixed->move(platform::Px(2880), platform::Px(2640));
  fixed->setAutoSize(true);
  label1_[4] = fixed;

  const struct {
    const char* caption;
    int left;
    QColor color;
  } buttons[2] = {{"はい", 3240, QColor(192, 255, 192)}, {"いいえ", 5760, QColor(224, 224, 224)}};
  for (int i = 0; i < 2; ++i) {
    auto* button = new platform::CommandButton(QString::fromUtf8(buttons[i].caption), this);
    button->setBackColor(buttons[i].color);
    place(button, buttons[i].left, 2880, 1215, 615);
    connect(button, &QPushButton::clicked, this, [this, i] { ButtonClick(static_cast<Button>(i)); });
    command1_[static_cast<size_t>(i)] = button;
  }
  command1_[0]->setFocus();
}

JudgmentDialog::~JudgmentDialog() = default;

QPixmap JudgmentDialog::DesignPicture() {
  InitScreeningResources();
  return QPixmap(kDesignAdvisor);
}

void JudgmentDialog::onLoad() { Judge(); }

void JudgmentDialog::Judge() {
  setWindowTitle(QStringLiteral("大勢判断") + platform::IndexNameBeside(state_.DataRoot));
  row_ = JudgmentRowNumber(state_.MarketOsc, state_.MarketBandAvg, state_.SearchBar);
  const MarketJudgment& advice = JudgmentRow(row_);
  for (size_t i = 0; i < 4; ++i) label1_[i]->setCaption(QString::fromStdString(advice.lines[i]));
  // The working folder's picture first, then the installed one. One that is missing or
  // unreadable leaves the design's picture; the advice is in the lines anyway.
  image2_->setPicture(DesignPicture());
  std::filesystem::path picture = state_.WorkDir / advice.picture;
  std::error_code ec;
  if (!std::filesystem::exists(picture, ec) && !state_.InstalledDataDir.empty())
    picture = state_.InstalledDataDir / advice.picture;
  image2_->loadPicture(QString::fromStdString(picture.string()));
}

void JudgmentDialog::ButtonClick(Button button) {
  if (button == Button::Yes) {
    // The dialog stays on screen while the search runs.
    const std::optional<ScreeningResult> result = RunScreeningWindow(state_, dialogs_, state_.SearchKind, this);
    if (onScreened) onScreened(result);
  }
  // Either way the hands go back to the chart, so that the arrow keys move the cursor again.
  if (chart_) {
    chart_->activateWindow();
    chart_->setFocus(Qt::OtherFocusReason);
  }
  Leave();
}

void JudgmentDialog::Leave() {
  leaving_ = true;
  unload();
}

void JudgmentDialog::onQueryUnload(bool& cancel) { cancel = !leaving_; }

void JudgmentDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    event->accept();
    ButtonClick(Button::No);
    return;
  }
  Form::keyPressEvent(event);
}

}  // namespace quelbo
