/*
 * Runs one text print job through a QPainter on a QPrinter that the Printer owns. startDoc opens
 * the painter, first probing any output file for a readable error. print and endLine move a cursor
 * that goes to a new page when the next line would pass the device height. endDoc or abortDoc
 * closes the painter and deletes an output file that did not finish. Each failure stores its
 * message through fail and returns false. The choosers build the QPrinter, from the dialog or as
 * an A4 PDF, and PrintLines runs the whole start, print and end sequence over positioned lines.
 */
#include "platform/Printer.h"

#include <QFile>
#include <QFontMetricsF>
#include <QDir>
#include <QLineEdit>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/AppSetup.h"

namespace quelbo::platform {

// A copy count of 0 or below becomes 1, so copies() is at least 1.
Printer::Printer(std::unique_ptr<QPrinter> device, QString name, int copies)
    : device_(std::move(device)), name_(std::move(name)), copies_(std::max(1, copies)), font_(PrintingFont()) {
  device_->setCopyCount(1);
}

Printer::~Printer() {
  // A Printer destroyed while its job is open abandons the job, so any partial output file is
  // removed.
  if (painter_ && painter_->isActive()) abortDoc();
}

namespace {

// Looks only at the last 16 bytes. A file that cannot be opened, or is shorter than 16 bytes,
// counts as not ending like a PDF.
bool EndsLikeAPdf(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly) || f.size() < 16) return false;
  f.seek(f.size() - 16);
  return f.read(16).contains("%%EOF");
}

}  // namespace

// Always returns false, so callers can write `return fail(...)`.
bool Printer::fail(const QString& reason) {
  error_ = reason;
  return false;
}

bool Printer::startDoc() {
  error_.clear();
  const QString file = device_->outputFileName();
  if (!file.isEmpty()) {
    // The PDF engine only says that it failed; opening the file first gives the reason.
    QFile probe(file);
    if (!probe.open(QIODevice::WriteOnly)) return fail(probe.errorString());
  }
  painter_ = std::make_unique<QPainter>();
  // On failure painter_ is reset so that print, endLine and endDoc see no job, and the file the
  // probe may have just created is deleted.
  if (!painter_->begin(device_.get())) {
    painter_.reset();
    if (!file.isEmpty()) QFile::remove(file);
    return fail(file.isEmpty() ? QStringLiteral("プリンタが印刷ジョブを受け付けませんでした。")
                               : QStringLiteral("出力ファイルを開けませんでした。"));
  }
  painter_->setFont(font_);
  painter_->setPen(Qt::black);
  // The cursor starts at the top left of the printable area, and the first page already counts as
  // page 1.
  x_ = y_ = 0;
  pages_ = 1;
  return true;
}

void Printer::setFont(const QFont& font) {
  font_ = font;
  if (painter_) painter_->setFont(font_);
}

double Printer::textWidth(const QString& text) const {
  return QFontMetricsF(font_, device_.get()).horizontalAdvance(text);
}

double Printer::lineHeight() const { return QFontMetricsF(font_, device_.get()).lineSpacing(); }

bool Printer::makeRoom() {
  // A line at the top of a page (y_ <= 0) is always placed there, so a line taller than the page
  // cannot call for new pages without end. With height 1000 and lineHeight 40, y_ 960 still fits
  // (960 + 40 = 1000), but y_ 970 starts a new page.
  if (y_ <= 0 || y_ + lineHeight() <= device_->height()) return true;
  if (!device_->newPage()) return fail(QStringLiteral("次のページに進めませんでした。"));
  ++pages_;
  y_ = 0;
  return true;
}

bool Printer::print(const QString& text) {
  if (!painter_) return fail(QStringLiteral("印刷ジョブが始まっていません。"));
  if (!makeRoom()) return false;
  if (!text.isEmpty()) {
    const QFontMetricsF fm(font_, device_.get());
    // drawText takes a baseline, so the ascent is added to put the top of the text at y_.
    painter_->drawText(QPointF(x_, y_ + fm.ascent()), text);
    x_ += fm.horizontalAdvance(text);
  }
  return true;
}

bool Printer::endLine() {
  if (!painter_) return fail(QStringLiteral("印刷ジョブが始まっていません。"));
  // An empty line takes its room on the page like a printed one.
  if (!makeRoom()) return false;
  x_ = 0;
  y_ += lineHeight();
  return true;
}

bool Printer::endDoc() {
  if (!painter_) return fail(QStringLiteral("印刷ジョブが始まっていません。"));
  // The painter is dropped whatever end() returns, so a later abortDoc does nothing.
  const bool ended = painter_->end();
  painter_.reset();
  const QString file = device_->outputFileName();
  if (!ended || device_->printerState() == QPrinter::Error) {
    if (!file.isEmpty()) QFile::remove(file);
    return fail(QStringLiteral("印刷ジョブを送れませんでした。"));
  }
  // The PDF engine drops write errors: a full disk leaves a file cut short, without the end mark
  // every PDF closes with.
  if (!file.isEmpty() && !EndsLikeAPdf(file)) {
    QFile::remove(file);
    return fail(QStringLiteral("PDF ファイルを最後まで書けませんでした（ディスクの空きが足りないか、"
                               "書き込みに失敗しました）。"));
  }
  return true;
}

void Printer::abortDoc() {
  if (!painter_) return;
  // The device is aborted before the painter ends, so the job is discarded rather than sent.
  device_->abort();
  painter_->end();
  painter_.reset();
  // No half-written file stays behind.
  if (!device_->outputFileName().isEmpty()) QFile::remove(device_->outputFileName());
}

QMarginsF PdfMarginsMm() { return QMarginsF(5, 5, 5, 5); }

std::unique_ptr<Printer> DialogPrinterChooser::choose(QWidget* owner) {
  auto device = std::make_unique<QPrinter>(QPrinter::HighResolution);
  // The last choices are only restored once a first dialog has set them; the layout is invalid
  // until then.
  if (!printerName_.isEmpty()) device->setPrinterName(printerName_);
  if (!outputFileName_.isEmpty()) device->setOutputFileName(outputFileName_);
  if (pageLayout_.isValid()) device->setPageLayout(pageLayout_);
  QPrintDialog dialog(device.get(), owner);
  // Only the printer, its paper and the number of copies matter: the whole list is printed.
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
  if (outputFileName_.isEmpty() && !folder_.isEmpty()) {
    // The dialog offers the home folder when the current one lies outside it.
    if (auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
      file->setText(QDir(folder_).absoluteFilePath(QStringLiteral("print.pdf")));
  }
  // On cancel, the choices remembered from the last accepted dialog stay as they were.
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  // A PDF chosen in the dialog gets the same border as PdfPrinterChooser's.
  if (device->outputFormat() == QPrinter::PdfFormat) device->setPageMargins(PdfMarginsMm(), QPageLayout::Millimeter);
  printerName_ = device->printerName();
  outputFileName_ = device->outputFileName();
  pageLayout_ = device->pageLayout();
  const int copies = device->copyCount();
  // Messages name the output file for file output, otherwise the printer.
  QString name = device->outputFileName().isEmpty() ? device->printerName() : device->outputFileName();
  return std::make_unique<Printer>(std::move(device), std::move(name), copies);
}

std::unique_ptr<Printer> PdfPrinterChooser::choose(QWidget*) {
  auto device = std::make_unique<QPrinter>(QPrinter::HighResolution);
  device->setOutputFormat(QPrinter::PdfFormat);
  device->setOutputFileName(fileName_);
  device->setCreator(QStringLiteral("Quelbo"));
  device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, PdfMarginsMm(),
                                    QPageLayout::Millimeter));
  // Copies are passed as given; the Printer raises anything below 1 to 1.
  return std::make_unique<Printer>(std::move(device), fileName_, copies_);
}

QFont PrintingFont() { return GothicFont(10); }

// Item positions are multiples of the width of "1" in device units: position 10 with "1" 50 units
// wide prints at x 500. A failing startDoc returns before any job exists; after that, abortDoc
// leaves error_ alone, so errorText still gives the failure's reason.
bool PrintLines(Printer& printer, const std::vector<PrintLine>& lines) {
  if (!printer.startDoc()) return false;
  // Set after startDoc so that the open painter takes the font too.
  printer.setFont(PrintingFont());
  for (const PrintLine& line : lines) {
    for (const PrintItem& item : line) {
      // Measured anew for every item, as the font could have changed on the way.
      const double w = printer.textWidth(QStringLiteral("1"));
      printer.setCurrentX(item.position * w);
      if (!printer.print(FromCp932(item.text))) {
        printer.abortDoc();
        return false;
      }
    }
    if (!printer.endLine()) {
      printer.abortDoc();
      return false;
    }
  }
  return printer.endDoc();
}

}  // namespace quelbo::platform
