/*
 * Builds the profile settings panel: one line edit per setting from ProfileSettingNames (a check
 * box for shortable-only), a combo of 標準 followed by the profiles read from the work directory,
 * save, 標準 and use buttons, and labels for the exit rule's record and for a problem reading the
 * file. An edit reaches Take, which checks a copy with SetProfileValue and hands it to setProfile.
 * setProfile stores it, rewrites the widgets through Show, and emits changed only when the values
 * differ. Show sets filling_ so that signals its own writes trigger are ignored by Take. book_ is
 * read again on window activation and is refilled after a save. The free helpers format TradeStats
 * figures and setting captions for both panels.
 */
#include "lab/ui/ProfilePanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>

#include "backtest/BacktestCsv.h"
#include "data/Cp932.h"
#include "data/DataError.h"
#include "mainwindow/DataProblem.h"
#include "platform/AppSetup.h"
#include "platform/Controls.h"

namespace quelbo {

namespace {

// When the profile has no gauge the edit stays empty, so the placeholder with the kind's own gauge
// shows through; every other setting shows the profile's text.
QString EditText(const Profile& p, const std::string& setting) {
  if (setting == "gauge" && !p.gauge) return QString();
  return QString::fromStdString(ProfileValueText(p, setting));
}

}  // namespace

// Infinity is caught before FixedText is asked; an empty text from FixedText becomes "—".
QString StatFigure(double v, int decimals) {
  if (std::isinf(v)) return QStringLiteral("∞");
  const std::string text = FixedText(v, decimals);
  return text.empty() ? QStringLiteral("—") : QString::fromStdString(text);
}

// The order is fixed, because RecordText and StatsCells index the list by position; win rate and
// the Wilson ends are scaled to percent, so 0.625 becomes "62.5".
QStringList StatFigures(const TradeStats& s) {
  return {StatFigure(s.winRate * 100, 1), StatFigure(s.wilsonLow * 100, 1), StatFigure(s.wilsonHigh * 100, 1),
          StatFigure(s.expectancy, 2),    StatFigure(s.profitFactor, 2),     StatFigure(s.maxDrawdown, 1)};
}

// The gauges come from a default-constructed ScreeningSettings; a kind value outside the three
// cases falls back to gauge1.
float KindGauge(ScreeningKind kind) {
  const ScreeningSettings s;
  switch (kind) {
    case ScreeningKind::ShortSearch1: return s.gauge1;
    case ScreeningKind::ShortSearch2: return s.gauge2;
    case ScreeningKind::HighZone: return s.gaugeHigh;
  }
  return s.gauge1;
}

// The map is built once; a setting it does not know is captioned with its own name rather than
// left blank.
QString SettingCaption(const std::string& setting) {
  static const std::map<std::string, QString> captions = {
      {"gauge", QStringLiteral("ゲージ（以上）")},        {"months", QStringLiteral("陽線の月数")},
      {"peak-weeks", QStringLiteral("高値の週数（①）")},  {"shortable-only", QStringLiteral("貸借銘柄のみ")},
      {"min-price", QStringLiteral("最低株価（円）")},     {"min-turnover", QStringLiteral("最低売買代金（円）")},
      {"target", QStringLiteral("利益目標（%）")},         {"stop", QStringLiteral("損切り（%）")},
      {"horizon", QStringLiteral("期間（週）")},           {"lending-fee", QStringLiteral("貸株料（年%）")},
      {"commission", QStringLiteral("手数料（片道%）")}};
  const auto it = captions.find(setting);
  return it == captions.end() ? QString::fromStdString(setting) : it->second;
}

// %1 to %3 take the integer counts, then one arg call fills %4 to %9 with the six figures in
// StatFigures order.
QString RecordText(const TradeStats& s) {
  const QStringList f = StatFigures(s);
  return QStringLiteral("取引 %1（勝 %2　負 %3）\n決着勝率 %4%（95%: %5〜%6%）\n期待値 %7%　PF %8\n最大DD %9%")
      .arg(s.trades)
      .arg(s.wins)
      .arg(s.losses)
      .arg(f[0], f[1], f[2], f[3], f[4], f[5]);
}

// The default askName and onProblem are set before any widget exists, so a caller may replace them
// after construction.
ProfilePanel::ProfilePanel(const std::filesystem::path& workDir, ScreeningKind kind, QWidget* parent)
    : QWidget(parent), kind_(kind), book_(ReadProfiles(workDir)) {
  askName = [](QWidget* owner, const QString& suggested) {
    return QInputDialog::getText(owner, QStringLiteral("設定の保存"), QStringLiteral("名前："), QLineEdit::Normal,
                                 suggested);
  };
  onProblem = [this](const QString& text) { QMessageBox::warning(this, window()->windowTitle(), text); };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* listRow = new QHBoxLayout;
  listRow->addWidget(new QLabel(QStringLiteral("設定："), this));
  list_ = new QComboBox(this);
  list_->setToolTip(QStringLiteral("profiles.txt に保存した設定です。"));
  listRow->addWidget(list_, 1);
  layout->addLayout(listRow);
  caption_ = new QLabel(this);
  layout->addWidget(caption_);

  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight);
  // Rows follow ProfileSettingNames order; edits_ keyed by name is the map that Show and Take look
  // settings up in.
  for (const std::string& name : ProfileSettingNames()) {
    if (name == "shortable-only") {
      shortable_ = new QCheckBox(SettingCaption(name), this);
      form->addRow(QString(), shortable_);
      // The check box commits on every toggle, whereas the line edits commit only on
      // editingFinished.
      connect(shortable_, &QCheckBox::toggled, this, [this, name] { Take(name); });
      continue;
    }
    auto* edit = new QLineEdit(this);
    if (name == "gauge") {
      // The placeholder shows the gauge this panel's kind uses when the profile leaves it unset.
      edit->setPlaceholderText(QString::number(KindGauge(kind_)));
      edit->setToolTip(QStringLiteral("空欄：検索ごとの標準（93 / 90 / 93）"));
    }
    edits_[name] = edit;
    form->addRow(SettingCaption(name), edit);
    connect(edit, &QLineEdit::editingFinished, this, [this, name] { Take(name); });
  }
  layout->addLayout(form);

  auto* buttons = new QHBoxLayout;
  save_ = new platform::CommandButton(QStringLiteral("保存…"), this);
  save_->setToolTip(QStringLiteral("この設定に名前を付けて profiles.txt に保存します。"));
  standard_ = new platform::CommandButton(QStringLiteral("標準に戻す"), this);
  buttons->addWidget(save_);
  buttons->addWidget(standard_);
  layout->addLayout(buttons);
  auto* useRow = new QHBoxLayout;
  use_ = new platform::CommandButton(QStringLiteral("検索に使う"), this);
  use_->setToolTip(QStringLiteral("メイン画面の検索（空売り検索①②・高値圏）をこの設定で行います。"));
  active_ = new QLabel(this);
  useRow->addWidget(use_);
  useRow->addWidget(active_, 1);
  layout->addLayout(useRow);
  showActive(std::string());

  record_ = new QLabel(this);
  record_->setStyleSheet(QStringLiteral("background: rgb(255, 255, 192); padding: 4px;"));
  record_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  record_->setToolTip(QStringLiteral("手じまいルール（利益目標・損切り・期間）の成績です。"));
  layout->addWidget(new QLabel(QStringLiteral("手じまいルールの成績："), this));
  layout->addWidget(record_);
  file_ = new QLabel(this);
  file_->setWordWrap(true);
  file_->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0);"));
  layout->addWidget(file_);
  ShowFileProblem();
  layout->addStretch(1);

  connect(list_, qOverload<int>(&QComboBox::activated), this, &ProfilePanel::ChooseFromList);
  connect(save_, &QPushButton::clicked, this, &ProfilePanel::SaveClick);
  // Loads a default Profile; changed is emitted only if the panel held other values.
  connect(standard_, &QPushButton::clicked, this, [this] { setProfile(Profile{}); });
  connect(use_, &QPushButton::clicked, this, [this] {
    // Only a named set of values: a list must never carry a name whose values differ.
    if (modified()) {
      if (onProblem) onProblem(QStringLiteral("変更した設定は、名前を付けて保存してから検索に使えます。"));
      return;
    }
    if (onUse) onUse(profile_);
  });
  // The list must be filled before Show, whose findText selects the profile's entry in it.
  FillList();
  Show();
}

// True when no saved profile carries the name, or when one does and any value differs.
bool ProfilePanel::modified() const {
  const std::optional<Profile> saved = FindProfile(book_, profile_.name);
  return !saved || !(*saved == profile_);
}

void ProfilePanel::setProfile(const Profile& profile) {
  // The comparison is made before assignment so changed reflects the old values; Show runs either
  // way so the widgets show the stored text.
  const bool same = profile == profile_;
  profile_ = profile;
  Show();
  if (!same) emit changed();
}

void ProfilePanel::Take(const std::string& setting) {
  // Show's own writes, such as setChecked firing toggled, must not be taken back as edits.
  if (filling_) return;
  // Works on a copy so a rejected value leaves profile_ untouched; Show then rewrites the edit
  // with the old value.
  Profile next = profile_;
  try {
    if (setting == "shortable-only") {
      next.shortableOnly = shortable_->isChecked();
    } else {
      const QString text = edits_.at(setting)->text().trimmed();
      // An empty gauge edit is passed as "default" rather than as an empty string.
      SetProfileValue(next, setting, setting == "gauge" && text.isEmpty() ? "default" : text.toStdString());
    }
  } catch (const std::invalid_argument& e) {
    Show();
    if (onProblem)
      onProblem(QStringLiteral("「%1」の値を使えません。元の値に戻しました。\n%2").arg(SettingCaption(setting), QString::fromUtf8(e.what())));
    return;
  }
  setProfile(next);
}

void ProfilePanel::Show() {
  filling_ = true;
  for (auto& [name, edit] : edits_) edit->setText(EditText(profile_, name));
  shortable_->setChecked(profile_.shortableOnly);
  // A name not in the list leaves the current index as it was.
  const int at = list_->findText(platform::FromCp932(profile_.name));
  if (at >= 0) list_->setCurrentIndex(at);
  caption_->setText(modified() ? QStringLiteral("「%1」から変更あり（未保存）").arg(platform::FromCp932(profile_.name))
                               : QString());
  caption_->setVisible(modified());
  filling_ = false;
}

void ProfilePanel::ShowFileProblem() {
  file_->setText(book_.problem.empty()
                     ? QString()
                     : QStringLiteral("%1 を読めません。標準を使い、このファイルには保存しません。\n%2")
                           .arg(QString::fromStdString(book_.path), QString::fromStdString(book_.problem)));
  file_->setVisible(!book_.problem.empty());
}

// Reads from the directory book_.path lies in; when profiles and problem are unchanged nothing is
// touched, so values being edited stay on screen.
void ProfilePanel::refresh() {
  ProfileBook now = ReadProfiles(std::filesystem::path(book_.path).parent_path());
  if (now.profiles == book_.profiles && now.problem == book_.problem) return;
  book_ = std::move(now);
  FillList();
  ShowFileProblem();
  // profile_ keeps its values; Show only re-judges modified against the new book.
  Show();
}

bool ProfilePanel::event(QEvent* event) {
  // Another window, or a hand, may have changed the file while this one was in the background.
  if (event->type() == QEvent::WindowActivate) refresh();
  return QWidget::event(event);
}

// 標準 is always index 0, so saved profile k sits at index k+1; ChooseFromList relies on this
// offset.
void ProfilePanel::FillList() {
  list_->clear();
  list_->addItem(platform::FromCp932(kStandardProfile));
  for (const Profile& p : book_.profiles) list_->addItem(platform::FromCp932(p.name));
}

// Index 0 or below loads 標準; index 2 loads book_.profiles[1]; an index past the book is ignored.
void ProfilePanel::ChooseFromList(int index) {
  if (index <= 0) {
    setProfile(Profile{});
    return;
  }
  if (static_cast<size_t>(index) <= book_.profiles.size()) setProfile(book_.profiles[static_cast<size_t>(index) - 1]);
}

bool ProfilePanel::Save(const std::string& name) {
  // The renamed copy is saved, and profile_ is replaced only after SaveProfile succeeds.
  Profile p = profile_;
  p.name = name;
  try {
    SaveProfile(book_, p);
  } catch (const DataError& e) {
    // The file note is shown again with whatever book_.problem holds after the failed save.
    ShowFileProblem();
    if (onProblem) onProblem(QStringLiteral("設定を保存できませんでした。\n") + DataProblemText(e));
    return false;
  } catch (const std::invalid_argument&) {
    // The message is chosen from the name: empty or 標準 gets the 標準 message, any other name the
    // bad-characters one.
    if (onProblem)
      onProblem(name.empty() || name == kStandardProfile
                    ? QStringLiteral("「標準」は変更できません。別の名前で保存して下さい。")
                    : QStringLiteral("名前に [ ] や改行は使えません。"));
    return false;
  }
  // Assigned directly rather than through setProfile, so changed is not emitted: only the name
  // differs.
  profile_ = p;
  FillList();
  ShowFileProblem();
  Show();
  return true;
}

void ProfilePanel::SaveClick() {
  if (!askName) return;
  // 標準 suggests an empty name, so saving from it asks for a new one.
  const QString suggested = profile_.name == kStandardProfile ? QString() : platform::FromCp932(profile_.name);
  const QString name = askName(this, suggested).trimmed();
  // The trimmed name is converted to CP932 before saving; an empty answer cancels.
  if (!name.isEmpty()) Save(Utf8ToCp932(name.toStdString()));
  save_->setFocus();
}

void ProfilePanel::showRecord(const TradeStats& stats) { record_->setText(RecordText(stats)); }

void ProfilePanel::showActive(const std::string& name) {
  active_->setText(QStringLiteral("検索：") + platform::FromCp932(name.empty() ? std::string(kStandardProfile) : name));
}

// The two trailing line breaks give four lines, as many as RecordText has, so the label keeps its
// height during a run.
void ProfilePanel::showRunning() { record_->setText(QStringLiteral("計算中…\n\n\n")); }

}  // namespace quelbo
