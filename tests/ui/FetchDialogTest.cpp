// "データ取得": the key dialog with and without a secret store, and the road through the progress
// window to the summary against the stand-in service.

#include "fetch/ui/FetchDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <cstdlib>
#include <filesystem>

#include "ScriptedDialogs.h"
#include "data/DataStore.h"
#include "data/SharedState.h"
#include "results/ui/IndexChartWindow.h"
#include "screening/ui/JudgmentDialog.h"
#include "fixture/ServiceScenario.h"
#include "fixture/ServiceStandIn.h"

namespace quelbo {
namespace {

namespace fs = std::filesystem;
using testing::kKey;
using testing::Scenario;
using testing::ScriptedDialogs;
using testing::ServiceStandIn;

// `KeySafe` that holds the key in `stored`: while `available` is false, reads report `Unavailable`
// and writes store nothing and fail; `forget` clears and counts calls either way.
class FakeSafe : public KeySafe {
 public:
  bool available = false;
  std::string stored;
  int forgotten = 0;
  Read read(std::string& key) override {
    if (!available) return Read::Unavailable;
    key = stored;
    // An empty stored key reads as `Missing`, the same as no key.
    return stored.empty() ? Read::Missing : Read::Found;
  }
  bool write(const std::string& key) override {
    if (available) stored = key;
    return available;
  }
  void forget() override {
    stored.clear();
    ++forgotten;
  }
};

class FetchDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` creates a uniquely named folder by rewriting the X's in place, so the template
    // must be a writable array and not a literal; `TearDown` removes it with all contents.
    char tmpl[] = "/tmp/quelbo-fetch-ui-XXXXXX";
    state_.WorkDir = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(state_.WorkDir); }

  // The road with a dialog filled in by `fill` and then started.
  bool Run(FetchRoad& road, const ServiceStandIn& service, const std::function<void(FetchDialog&)>& fill) {
    // After `fill` runs, the date fields are overwritten with a fixed range and start is clicked,
    // so `fill` can set the key and options but not the dates.
    road.onDialogShown = [fill](FetchDialog& d) {
      fill(d);
      d.fromEdit().setText(QStringLiteral("2024-01-04"));
      d.toEdit().setText(QStringLiteral("2024-01-10"));
      d.startButton().click();
    };
    // Points the fetch at the local service and sets the request rate option.
    road.adjustOptions = [&service](fetch::FetchOptions& o) {
      o.baseUrl = service.url();
      o.rate = 6000;
    };
    // Returns what the road reports: true after a completed fetch, false when the key is refused.
    return road.run(nullptr, state_);
  }

  SharedState state_;
  ScriptedDialogs dialogs_;
};

// With no secret store the key field is masked, remembering is disabled and the note says the key
// lasts only for this run; start stays disabled until a key is typed.
TEST_F(FetchDialogTest, WithoutASecretStoreTheKeyIsKeptForThisRunOnlyAndTheDialogSaysSo) {
  ServiceStandIn service(Scenario());
  FakeSafe safe;
  FetchRoad road(dialogs_, safe);
  bool masked = false, canRemember = true;
  QString note;
  ASSERT_TRUE(Run(road, service, [&](FetchDialog& d) {
    masked = d.keyEdit().echoMode() == QLineEdit::Password;
    canRemember = d.rememberBox().isEnabled();
    note = d.storeNote().text();
    EXPECT_FALSE(d.startButton().isEnabled());  // no key yet
    d.keyEdit().setText(QString::fromUtf8(kKey));
  }));
  EXPECT_TRUE(masked);
  EXPECT_FALSE(canRemember);
  EXPECT_TRUE(note.contains(QStringLiteral("この実行の間だけ")));
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  // One message summarizes the fetch, and a driver is written in the working folder.
  EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral("取得した日: 4日"))) << dialogs_.messages[0].text.toStdString();
  EXPECT_TRUE(fs::exists(state_.WorkDir / "driver"));

  // The next time in this run the key is there already.
  QString again;
  // Only the prefilled key is checked on this second run; its result is not.
  Run(road, service, [&](FetchDialog& d) { again = d.keyEdit().text(); });
  EXPECT_EQ(again.toStdString(), kKey);
  EXPECT_TRUE(safe.stored.empty());
}

TEST_F(FetchDialogTest, RememberKeepsTheKeyInTheSecretStoreAndUncheckingForgetsIt) {
  ServiceStandIn service(Scenario());
  FakeSafe safe;
  safe.available = true;
  {
    FetchRoad road(dialogs_, safe);
    Run(road, service, [&](FetchDialog& d) {
      EXPECT_TRUE(d.rememberBox().isEnabled());
      d.keyEdit().setText(QString::fromUtf8(kKey));
      d.rememberBox().setChecked(true);
    });
  }
  EXPECT_EQ(safe.stored, kKey);
  FetchRoad later(dialogs_, safe);  // a new run of the program
  QString prefilled;
  bool checked = false;
  Run(later, service, [&](FetchDialog& d) {
    prefilled = d.keyEdit().text();
    checked = d.rememberBox().isChecked();
    d.rememberBox().setChecked(false);
  });
  EXPECT_EQ(prefilled.toStdString(), kKey);
  EXPECT_TRUE(checked);
  // Unchecking remember forgets the stored key exactly once.
  EXPECT_EQ(safe.forgotten, 1);
  EXPECT_TRUE(safe.stored.empty());
}

TEST_F(FetchDialogTest, ARefusedKeyEndsInAMessageAndNoRedraw) {
  ServiceStandIn service(Scenario());
  FakeSafe safe;
  FetchRoad road(dialogs_, safe);
  // A refused key makes the run return false with one message that does not repeat the typed key.
  EXPECT_FALSE(Run(road, service, [](FetchDialog& d) { d.keyEdit().setText(QStringLiteral("wrong")); }));
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral("APIキーが受け付けられません")));
  EXPECT_FALSE(dialogs_.messages[0].text.contains(QStringLiteral("wrong")));
}

TEST_F(FetchDialogTest, TopixIsNamedBesideTheNikkeiCaptionsOfTheIndexChartAndTheJudgment) {
  // Adds a daily TOPIX reply covering the four fetched days, after which both the index chart and
  // the judgment dialog name TOPIX in their titles.
  ServiceStandIn service(Scenario(R"({"path":"/v2/indices/bars/daily/topix","json":{"data":[
      {"Date":"2024-01-04","O":2400,"H":2420,"L":2390,"C":2410},{"Date":"2024-01-05","O":2410,"H":2430,"L":2400,"C":2420},
      {"Date":"2024-01-09","O":2420,"H":2440,"L":2410,"C":2430},{"Date":"2024-01-10","O":2430,"H":2450,"L":2420,"C":2440}]}})"));
  FakeSafe safe;
  FetchRoad road(dialogs_, safe);
  ASSERT_TRUE(Run(road, service, [](FetchDialog& d) { d.keyEdit().setText(QString::fromUtf8(kKey)); }));
  // The data root is read from the driver the fetch wrote, as the index chart needs it to load.
  state_.DataRoot = ReadDataRoot(state_.WorkDir);
  IndexChartWindow chart(state_, dialogs_);
  chart.load();
  EXPECT_EQ(chart.windowTitle(), QStringLiteral("日経平均　チャート（TOPIX）"));
  QWidget owner;
  // `SearchBar` is set before the judgment dialog is built and loaded.
  state_.SearchBar = 100;
  JudgmentDialog judgment(state_, dialogs_, &owner);
  judgment.load();
  EXPECT_EQ(judgment.windowTitle(), QStringLiteral("大勢判断（TOPIX）"));
}

}  // namespace
}  // namespace quelbo
