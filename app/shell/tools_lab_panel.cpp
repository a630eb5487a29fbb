/*
 * Builds a scrolling dialog of demo cards and carries out what their buttons ask: copying
 * commands, emitting sample logs and exporting a PDF with metadata. The constructor lays the cards
 * out from top to bottom and ends with a first batch of logs; after that, control arrives through
 * button clicks. Dataset, report and recent projects are read from the shared state, while
 * LabTools supplies sample values and status texts. The export passes from report text to bytes in
 * memory, then to a chosen path and a file, and tells its outcome in one status label.
 */
#include "app/shell/tools_lab_panel.h"

#include "app/kit/cards.h"
#include "app/kit/chart_view.h"
#include "app/kit/palette.h"
#include "app/platform/project_thumbnails.h"
#include "app/report/pdf_report_exporter.h"
#include "app/report/report_storage.h"
#include "app/screens/shared/shell_dialogs.h"
#include "app/shell/project_thumbnail_view.h"
#include "app/state/atomic_file.h"
#include "app/state/desktop_intents.h"
#include "app/state/lab_tools.h"
#include "app/state/studio_state.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace zentra {

namespace {

// The chart card: the ten sample scores as a line with points, cases 1 to 10.
class SampleScoresChart final : public ChartView {
public:
    explicit SampleScoresChart(QWidget* parent) : ChartView(parent) {
        setChartHeight(180);
        setAccessibleName(QStringLiteral("Demo line chart of ten sample scores."));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto& v = LabTools::kSampleScores;
        // Both iterators are dereferenced below, so the sample list must not be empty.
        const auto [low, high] = std::minmax_element(v.begin(), v.end());
        const AxisScale yScale = ChartAxis::niceScale(*low, *high, 5);
        const AxisScale xScale = ChartAxis::niceScale(1, static_cast<double>(v.size()), 10, true);
        const Frame frame = paintValueFrame(painter, yScale, QStringLiteral("Score"), QStringLiteral("Case"));
        QPolygonF line;
        // Index 0 is case 1, hence i + 1. The vertical range runs from bottom to top because
        // widget coordinates grow downwards: a score at frame.y.lower lands on the bottom edge of
        // the plot. Mapping uses the frame's own y range, so the points agree with the axis it
        // painted.
        for (size_t i = 0; i < v.size(); ++i)
            line << QPointF(mapLinear(static_cast<double>(i + 1), xScale.lower, xScale.upper, frame.plot.left(), frame.plot.right()),
                            mapLinear(v[i], frame.y.lower, frame.y.upper, frame.plot.bottom(), frame.plot.top()));
        painter.setPen(QPen(markColor(), 2));
        painter.drawPolyline(line);
        // No outline for the points: each is a filled disc 7 units across, drawn after the line so
        // that it lies on top.
        painter.setPen(Qt::NoPen);
        painter.setBrush(markColor());
        for (const QPointF& p : line) painter.drawEllipse(p, 3.5, 3.5);
        paintNumericXAxis(painter, frame.plot, xScale);
    }
};

QLabel* panelText(const QString& text, QWidget* parent, bool secondary = true, int size = 13) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(size));
    label->setWordWrap(true);
    // Some of these labels show error texts and file names, which must appear as typed even if
    // they contain markup characters.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (secondary) setSecondaryText(label);
    return label;
}

// A card's header: its title over its caption.
QWidget* sectionHeader(const QString& title, const QString& caption, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* t = new QLabel(title, header);
    t->setFont(kitFont(17, QFont::Bold));
    t->setAccessibleName(title);
    t->setProperty("cardTitle", true);
    column->addWidget(t);
    column->addWidget(panelText(caption, header));
    return header;
}

// The log box: monospaced lines on the control background, rounded.
class LogBox final : public QLabel {
public:
    explicit LogBox(QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("labLogBox"));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(12);
        setFont(mono);
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setMargin(10);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Room for three lines plus the 10-pixel margin above and below, so a short log does not
        // collapse the box: a line spacing of 15 gives 3 * 15 + 20 = 65. It has to follow setFont,
        // because fontMetrics measures the font in force at the time.
        setMinimumHeight(3 * fontMetrics().lineSpacing() + 20);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // The inner block ends this painter before QLabel opens its own on the same widget;
            // two active painters on one widget are not allowed. The background goes first so that
            // the text is drawn over it.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(shape, palette().color(QPalette::Button));
        }
        QLabel::paintEvent(event);
    }
};

}  // namespace

QString ToolsLabPanel::panelTitle() { return QStringLiteral("Linux Tools (SPIKE)"); }

// Joins one command per intent with line breaks and no trailing one. The rows in the panel are
// built from the same list, so the copied text matches what is on show.
QString ToolsLabPanel::intentCommands() {
    QStringList lines;
    for (const DesktopIntent& intent : desktopIntents()) lines << QStringLiteral("zentra --intent ") + intent.name;
    return lines.join(u'\n');
}

ToolsLabPanel::ToolsLabPanel(StudioState& state, std::shared_ptr<ShellDialogs> dialogs, ProjectThumbnailCache& thumbnails,
                             QWidget* parent)
    : QDialog(parent), state_(state), dialogs_(std::move(dialogs)) {
    setObjectName(QStringLiteral("toolsLabPanel"));
    setWindowTitle(panelTitle());
    setMinimumSize(560, 640);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    // Lets the page follow the viewport's width, so the wrapping labels reflow; that is what makes
    // it workable to switch the horizontal scroll bar off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("toolsLabColumn"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(22);
    const auto button = [page](const QString& text) {
        auto* b = new QPushButton(text, page);
        // Keeps a button at the width of its text instead of stretching it across the column.
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return b;
    };

    // 1. Charts.
    column->addWidget(sectionHeader(QStringLiteral("Charts"), QStringLiteral("Native charts, already used in Descriptives; demo below."), page));
    column->addWidget(new SampleScoresChart(page));

    // 2. Tips.
    column->addWidget(sectionHeader(QStringLiteral("Tips"), QStringLiteral("First-run coaching tips: popovers on toolbar controls."), page));
    column->addWidget(panelText(QStringLiteral("A tip points at the toolbar's Import button until you close it. Whether it was "
                                               "seen is kept in the application's settings, so it shows once per user."),
                                page));

    // 3. Desktop actions.
    column->addWidget(sectionHeader(QStringLiteral("Desktop actions + command line"),
                                    QStringLiteral("Right-click Zentra in your desktop's launcher, or type in a terminal:"), page));
    {
        auto* list = new QWidget(page);
        auto* lines = new QVBoxLayout(list);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(6);
        for (const DesktopIntent& intent : desktopIntents())
            lines->addWidget(panelText(QStringLiteral("\u2022 \u201C") + intent.title + QStringLiteral("\u201D: zentra --intent ") +
                                           intent.name,
                                       list, false));
        lines->addWidget(panelText(QStringLiteral("A running Zentra takes the request in the window you used last; "
                                                  "otherwise Zentra starts and carries it out."),
                                   list));
        column->addWidget(list);
        QPushButton* copy = button(QStringLiteral("Copy Commands"));
        copy->setObjectName(QStringLiteral("copyIntentCommands"));
        // The commands are put together at the click, not when the panel is built.
        connect(copy, &QPushButton::clicked, this, [] { QApplication::clipboard()->setText(intentCommands()); });
        column->addWidget(copy);
    }

    // 4. Thumbnails: the most recent project whose file still exists.
    column->addWidget(sectionHeader(QStringLiteral("Project thumbnails"),
                                    QStringLiteral("Drawn from the project file itself for .vtq projects."), page));
    {
        const QStringList recent = state_.recentProjects();
        const auto existing = std::find_if(recent.begin(), recent.end(), [](const QString& p) { return QFileInfo::exists(p); });
        // The choice is made once, while the panel is built: a project saved later does not
        // replace the hint in a panel that is already open. Either the view or the hint is
        // created, and thumbnailHint() relies on a null pointer to tell that there is no hint.
        if (existing != recent.end()) {
            thumbnail_ = new ProjectThumbnailView(*existing, thumbnails, page);
            thumbnail_->setObjectName(QStringLiteral("labThumbnail"));
            thumbnail_->setMaximumWidth(320);
            column->addWidget(thumbnail_, 0, Qt::AlignHCenter);
            // Together with the maximum above, this keeps the centred thumbnail between 240 and
            // 320 wide.
            thumbnail_->setMinimumWidth(240);
        } else {
            thumbnailHint_ = panelText(QStringLiteral("Save or open a project (.vtq) to see a thumbnail here."), page);
            column->addWidget(thumbnailHint_);
        }
    }

    // 5. PDF metadata.
    column->addWidget(sectionHeader(QStringLiteral("PDF metadata"), QStringLiteral("Adds title, author, creator, subject to exported PDFs."), page));
    // runPdfDemo replaces this text with the result of an export; a cancelled one leaves it alone.
    pdfStatus_ = panelText(LabTools::pdfInitialStatus(), page);
    pdfStatus_->setObjectName(QStringLiteral("pdfStatus"));
    column->addWidget(pdfStatus_);
    QPushButton* pdf = button(QStringLiteral("Demo PDF Metadata Export"));
    pdf->setObjectName(QStringLiteral("pdfDemo"));
    connect(pdf, &QPushButton::clicked, this, &ToolsLabPanel::runPdfDemo);
    column->addWidget(pdf);

    // 6. Logging.
    column->addWidget(sectionHeader(QStringLiteral("Logging"), QStringLiteral("Categorised Qt logging for CI and crash diagnosis."), page));
    logBox_ = new LogBox(page);
    column->addWidget(logBox_);
    QPushButton* emitLogs = button(QStringLiteral("Emit Sample Log Events"));
    emitLogs->setObjectName(QStringLiteral("emitLogs"));
    connect(emitLogs, &QPushButton::clicked, this, &ToolsLabPanel::emitSampleLogs);
    column->addWidget(emitLogs);

    // 7. Build pipeline.
    column->addWidget(sectionHeader(QStringLiteral("Build pipeline"), QStringLiteral("How every change is built and checked."), page));
    column->addWidget(panelText(
        QStringLiteral("Continuous integration runs .ci/run, which calls ./zentra.sh test: it installs the Debian packages "
                       "listed in debian-packages.txt, builds the Debug preset with AddressSanitizer and "
                       "UndefinedBehaviorSanitizer, and runs the whole test suite with ctest on Qt's offscreen platform. "
                       "There is no release or signing step in CI: ./zentra.sh run builds the release preset and starts "
                       "the application on your own machine."),
        page));
    // Takes up spare height, so the cards stay together at the top of a tall window.
    column->addStretch(1);
    // Set only now that the page has its layout: QScrollArea does not show a widget whose layout
    // is added after this call.
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    // The button box sits outside the scroll area, so "Done" stays in view at any scroll position.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Done"));
    buttons->setContentsMargins(24, 10, 24, 14);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    outer->addWidget(buttons);

    // Fills the log box before the panel is first shown. It must come after logBox_ is created, as
    // the method writes to it.
    emitSampleLogs();
}

void ToolsLabPanel::emitSampleLogs() {
    const auto& d = state_.dataset();
    // Each run replaces the kept lines and the box's text; earlier events do not pile up in the
    // panel.
    logLines_ = LabTools::emitSampleLogs(!d.headers.empty(), static_cast<std::int64_t>(d.rowCount()));
    logBox_->setText(logLines_.join(u'\n'));
}

QString ToolsLabPanel::pdfStatus() const { return pdfStatus_->text(); }

QString ToolsLabPanel::thumbnailHint() const { return thumbnailHint_ ? thumbnailHint_->text() : QString(); }

// Exports the current report, or a fallback text, as a PDF with metadata. Each step that can fail
// ends the method early, so the saved status is reached only after a successful write.
void ToolsLabPanel::runPdfDemo() {
    const LabTools::PdfDemo demo = LabTools::pdfDemo(QString::fromStdString(state_.dataset().name));
    std::unique_ptr<QTextDocument> document;
    // Has to come before reportRTFData is read, so that pending report edits are part of the PDF.
    state_.flushReportEdits();
    if (const auto stored = state_.reportRTFData()) {
        try {
            document = ReportStorage::decode(*stored);
        } catch (const std::exception&) {
            // A stored report that cannot be decoded is treated like a missing one: the fallback
            // text takes its place and the demo still runs.
            document.reset();
        }
    }
    // A report of nothing but spaces and line breaks trims to an empty string and counts as having
    // no text.
    if (!document || document->toPlainText().trimmed().isEmpty()) {
        document = std::make_unique<QTextDocument>();
        document->setPlainText(LabTools::pdfFallbackText());
    }
    QByteArray bytes;
    try {
        // The bytes are made before a path is asked for, so a rendering failure is reported
        // without bothering the user with a file panel and without touching a file.
        bytes = PDFReportExporter::pdf(*document, PDFReportExporter::PdfMetadata{demo.title, demo.author, demo.creator, demo.subject});
    } catch (const std::exception& error) {
        pdfStatus_->setText(LabTools::pdfFailedStatus(QString::fromUtf8(error.what())));
        return;
    }
    // With no dialogs there is no way to get a path, so nothing is written and the status stays as
    // it was.
    if (!dialogs_) return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // When the platform names no documents folder, the bare file name is proposed.
    const QString proposed = folder.isEmpty() ? demo.proposedFileName : QDir(folder).filePath(demo.proposedFileName);
    // The empty message lets QtShellDialogs keep the platform's own panel. The filter also
    // supplies the default suffix there: a typed "scores" becomes "scores.pdf".
    const std::optional<QString> chosen = dialogs_->chooseSaveFile(this, QStringLiteral("Save PDF with Metadata"), QString(),
                                                                   proposed, QStringLiteral("PDF document (*.pdf)"));
    if (!chosen || chosen->isEmpty()) return;  // cancelled: nothing changes
    // The result is inverted from a success flag: a value is the reason for the failure, and no
    // value means the file was written.
    if (const auto failure = AtomicFile::write(*chosen, bytes)) {
        pdfStatus_->setText(LabTools::pdfFailedStatus(*failure));
        return;
    }
    // The status names the file without its folder: for "/tmp/out/scores.pdf" it gets
    // "scores.pdf".
    pdfStatus_->setText(LabTools::pdfSavedStatus(QFileInfo(*chosen).fileName()));
}

}  // namespace zentra
