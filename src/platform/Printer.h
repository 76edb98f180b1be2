#pragma once
// The system printer as the result lists use it: a printer chosen in the printer selection dialog
// (or a PDF file in tests and on the command line), text printed at a horizontal position on the
// current line, lines running on to a new page when one is full, and the end of the document.

#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QString>
#include <memory>
#include <vector>

#include "data/PrintLine.h"

class QPainter;
class QPrinter;
class QWidget;

namespace quelbo::platform {

// One print job on a chosen printer. Coordinates are device units of the printer, from the top
// left corner of its printable area.
class Printer {
 public:
  // `name` names the printer (or the output file) in messages; `copies` is the number the user
  // asked for. The device itself is set to one copy: the caller prints the copies one after the
  // other, so that each follows the last without a page break of its own.
  Printer(std::unique_ptr<QPrinter> device, QString name, int copies);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  const QString& name() const { return name_; }
  int copies() const { return copies_; }
  QPrinter& device() { return *device_; }

  // Opens the job. False, with errorText(), when the printer or the output file cannot be opened.
  bool startDoc();
  void setFont(const QFont& font);
  const QFont& font() const { return font_; }
  // Width of `text` in the printer's font, device units.
  double textWidth(const QString& text) const;
  double lineHeight() const;
  void setCurrentX(double x) { x_ = x; }
  // Prints `text` at the current position; the position moves to its end. A line that no longer
  // fits on the page goes to the top of a new one.
  bool print(const QString& text);
  // Back to the left edge, one line down.
  bool endLine();
  // Ends the document, which sends the whole job. False, with errorText(), when that fails.
  bool endDoc();
  // Abandons a started job.
  void abortDoc();

  int pages() const { return pages_; }
  // The system's reason for the last failure.
  const QString& errorText() const { return error_; }

 private:
  bool makeRoom();
  bool fail(const QString& reason);

  std::unique_ptr<QPrinter> device_;
  std::unique_ptr<QPainter> painter_;
  QString name_;
  int copies_ = 1;
  QFont font_;
  double x_ = 0, y_ = 0;
  int pages_ = 0;
  QString error_;
};

// Chooses the printer of a job.
class PrinterChooser {
 public:
  virtual ~PrinterChooser() = default;
  // The chosen printer with the number of copies asked for; null when the user cancels.
  virtual std::unique_ptr<Printer> choose(QWidget* owner) = 0;
};

// The border around a printed list on every page of a PDF, in millimetres: the unprintable border
// of a typical office printer. The command line's PDF and the window's share it.
QMarginsF PdfMarginsMm();

// The printer selection dialog, on a high-resolution printer. The printer, output file and paper
// chosen last are offered again by the next choice of the same chooser; copies start at one. A
// file is first suggested in `folder` (the working folder), not in the home folder.
class DialogPrinterChooser final : public PrinterChooser {
 public:
  explicit DialogPrinterChooser(QString folder = {}) : folder_(std::move(folder)) {}
  std::unique_ptr<Printer> choose(QWidget* owner) override;

 private:
  QString folder_;
  QString printerName_, outputFileName_;
  QPageLayout pageLayout_;
};

// No dialog: a PDF file on A4 paper, as a printer would get the job.
class PdfPrinterChooser final : public PrinterChooser {
 public:
  explicit PdfPrinterChooser(QString fileName, int copies = 1)
      : fileName_(std::move(fileName)), copies_(copies) {}
  std::unique_ptr<Printer> choose(QWidget* owner) override;

 private:
  QString fileName_;
  int copies_;
};

// The font of printed lists: "ＭＳ ゴシック" 10 pt.
QFont PrintingFont();

// Prints positioned lines (CP932 texts; position p = p times the printed width of "1") as one
// document: starts it, sets the printing font, prints line by line and ends it. False, with
// printer.errorText(), when the printer fails on the way; a started job is then abandoned.
bool PrintLines(Printer& printer, const std::vector<PrintLine>& lines);

}  // namespace quelbo::platform
