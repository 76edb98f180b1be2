#pragma once
// A window as the forms are designed: fixed caption and background colour, an outer size in twips,
// centred on the screen when it loads, with load / resize / query-unload / unload hooks.

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>

namespace quelbo::platform {

// Windows opened from `from` go down and right of it, `step` steps of this many pixels, so that
// none hides another exactly.
inline constexpr int kCascadeStep = 28;
QPoint CascadeFrom(const QWidget& from, int step);

// The outer top left for a window of outer size `size` that keeps clear of `avoid` (global
// coordinates), trying right of it, left, below and above, in that order, within `screen`
// (available area) with `gap` pixels between; nullopt when no side has room.
std::optional<QPoint> PlaceClearOf(const QSize& size, const QRect& avoid, const QRect& screen, int gap = 4);

class Form : public QWidget {
  Q_OBJECT

 public:
  // The designed size is the outer size, title bar and borders included; the inner (client) area is
  // that minus kFrameWidth x kFrameHeight pixels.
  static constexpr int kFrameWidth = 8;    // two 4-pixel borders
  static constexpr int kFrameHeight = 30;  // title bar and the two borders

  Form(const QString& caption, int widthTwips, int heightTwips, const QColor& backColor,
       QWidget* parent = nullptr);

  // Centres the window on the screen by its outer size and runs the load hook. Does not show it.
  void load();
  // The same with the window's outer top left at `topLeft`, kept on the screen.
  void load(const QPoint& topLeft);
  // Moves the window's outer top left to `topLeft`, kept on the screen that holds that point.
  void moveOnScreen(const QPoint& topLeft);
  // The outer size: as designed until the window is shown, then as it stands.
  QSize outerSize() const;
  // Escape closes the window (through the query-unload hook, like the title bar's close).
  void setEscapeCloses();
  // Closes the window through the query-unload and unload hooks.
  void unload();

  // Places a child in twips.
  static void place(QWidget* child, int left, int top, int width, int height);

  void setBackColor(const QColor& color);
  QColor backColor() const { return backColor_; }
  // No maximise button (title bar with close and minimise only).
  void setNoMaximize();

 signals:
  // After the unload hook, when the window has closed for good.
  void unloaded();

 protected:
  virtual void onLoad() {}
  virtual void onResize() {}
  // Set `cancel` to keep the window open.
  virtual void onQueryUnload(bool& cancel) { (void)cancel; }
  virtual void onUnload() {}

  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QColor backColor_;
  QSize outerSize_;
};

}  // namespace quelbo::platform
