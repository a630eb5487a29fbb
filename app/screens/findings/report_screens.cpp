/*
 * Builds two card pages from presenter models and refreshes them when StudioState signals a
 * change. The appendix page compares the new model with the one on show and leaves its widgets
 * alone when nothing but the file name differs. The export page replaces its content on dataset
 * and report changes, but updates its packet message in place. Both build between beginContent and
 * finishContent, so cards must be added between those two calls. Buttons act through the state,
 * through ReportExports, or by emitting a signal for the page's owner.
 */
#include "app/screens/findings/report_screens.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/reflow_grid.h"
#include "app/kit/setup_form.h"
#include "app/kit/symbol_icons.h"
#include "app/report/report_document.h"
#include "app/report/report_storage.h"
#include "app/screens/findings/report_exports.h"
#include "app/state/screens/technical_appendix_presenter.h"
#include "app/state/studio_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace zentra {

namespace {

// The icon is aligned to the top so that it stays beside the title when the texts wrap over
// several lines, and the text column has the stretch, so it takes the width the icon leaves.
QWidget* fileTypeRow(const FileTypeGuideRow& row, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("guide_") + row.title);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* icon = new QLabel(line);
    icon->setPixmap(symbolIcon(row.symbol, Palette::veritraceBlue()).pixmap(20, 20));
    icon->setFixedWidth(22);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    // Title and file on one line that wraps, so a narrow window never cuts the file names.
    auto* titleLine = new QLabel(QStringLiteral("<span style=\"font-weight:600\">%1</span>&nbsp;&nbsp;"
                                                "<span style=\"font-family:monospace; font-size:12px\">%2</span>")
                                     .arg(row.title.toHtmlEscaped(), row.file.toHtmlEscaped()),
                                 line);
    // The format is set rather than left to detection, since the spans must be read as markup.
    // Title and file were escaped above, so a name containing < or & appears as typed.
    titleLine->setTextFormat(Qt::RichText);
    titleLine->setWordWrap(true);
    titleLine->setFont(kitFont(14));
    auto* detail = new QLabel(row.detail, line);
    detail->setWordWrap(true);
    detail->setFont(kitFont(13));
    setSecondaryText(detail);
    texts->addWidget(titleLine);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    return line;
}

}  // namespace

// All three connections lead to the same rebuild, which can be asked for without the page having
// changed; the comparison there absorbs such calls. The direct call at the end fills the page, as
// shown_ is still empty and nothing can be skipped.
TechnicalAppendixView::TechnicalAppendixView(StudioState& state, QWidget* parent) : DataScreenPage(parent), state_(state) {
    setObjectName(QStringLiteral("technicalAppendixView"));
    connect(&state_, &StudioState::selectionChanged, this, &TechnicalAppendixView::rebuild);
    // The appendix describes the selected screen's choices, whichever record holds them.
    state_.onAnyChoiceChange(this, [this] { rebuild(); });
    connect(&state_, &StudioState::datasetChanged, this, &TechnicalAppendixView::rebuild);
    rebuild();
}

void TechnicalAppendixView::rebuild() {
    TechnicalAppendixModel model = TechnicalAppendixPresenter::present(state_.activeMethodFile());
    // The preview's file name carries a fresh random id on every call, so it alone does not
    // count as a change.
    const auto sameApartFromFileName = [](TechnicalAppendixModel a, TechnicalAppendixModel b) {
        // The models are taken by value, so the rows are erased from copies and the caller's
        // models keep theirs. For example, {filename: a, x: 1} and {filename: b, x: 1} both shrink
        // to {x: 1} and compare equal.
        for (auto* m : {&a, &b})
            std::erase_if(m->rows, [](const AppendixRow& row) { return row.label == QLatin1String("filename"); });
        return a == b;
    };
    // On a match the page keeps the file name it drew earlier. The test of shown_ comes first
    // because an empty optional must not be dereferenced.
    if (shown_ && sameApartFromFileName(*shown_, model)) return;
    QVBoxLayout* column = beginContent(18);
    QWidget* content = column->parentWidget();
    column->addWidget(new WorkspaceHeader(model.eyebrow, model.title, model.subtitle, content));
    auto* card = new StudioCard(model.cardTitle, model.cardTag, content);
    card->setObjectName(QStringLiteral("methodFileCard"));
    card->bodyLayout()->setSpacing(0);
    for (const AppendixRow& row : model.rows) card->bodyLayout()->addWidget(new ValueRow(row.label, row.value, card));
    column->addWidget(card);
    column->addStretch(1);
    finishContent();
    // Moved last, since the header and the rows above still read from model; from here on it is
    // what the next call compares against.
    shown_ = std::move(model);
}

// Dataset and report changes can alter which cards exist, so they rebuild the page. A message
// change concerns one label and goes to showPacketMessage, which leaves the rest of the page
// standing.
ExportView::ExportView(StudioState& state, QWidget* parent) : DataScreenPage(parent), state_(state) {
    setObjectName(QStringLiteral("exportView"));
    connect(&state_, &StudioState::datasetChanged, this, &ExportView::rebuild);
    connect(&state_, &StudioState::reportChanged, this, &ExportView::rebuild);
    connect(&state_, &StudioState::messagesChanged, this, &ExportView::showPacketMessage);
    rebuild();
}

// packetMessage_ is null while no tablet card has been built, and as a QPointer it also becomes
// null once its label is destroyed, so a message arriving then does nothing. Without a message the
// label is emptied and hidden.
void ExportView::showPacketMessage() {
    if (!packetMessage_) return;
    const std::optional<QString> message = state_.packetExportMessage();
    packetMessage_->setText(message.value_or(QString()));
    packetMessage_->setVisible(message.has_value());
}

void ExportView::rebuild() {
    // The column count, the number of report items and the existence of a report document decide
    // which cards appear. The result is kept in model_ because model() hands it out after the page
    // is built.
    model_ = ExportPresenter::present(state_.dataset().columnCount(), state_.reportItems().size(),
                                      FindingsPresenter::documentExists(state_.reportRTFData()));
    QVBoxLayout* column = beginContent(18);
    QWidget* content = column->parentWidget();
    column->addWidget(new WorkspaceHeader(model_.eyebrow, model_.title, model_.subtitle, content));

    auto* guide = new StudioCard(model_.guideTitle, model_.guideTag, content);
    guide->setObjectName(QStringLiteral("guideCard"));
    guide->bodyLayout()->setSpacing(14);
    for (const FileTypeGuideRow& row : model_.guide) guide->bodyLayout()->addWidget(fileTypeRow(row, guide));
    column->addWidget(guide);

    if (model_.showsTabletCard) {
        auto* card = new StudioCard(model_.tabletCardTitle, model_.tabletCardTag, content);
        card->setObjectName(QStringLiteral("tabletCard"));
        card->bodyLayout()->setSpacing(12);
        QPushButton* send = actionButton(model_.tabletButton, QStringLiteral("ipad.and.arrow.forward"), true, card);
        // The page only announces the wish to export; the outcome comes back through the state's
        // messagesChanged and ends up in the label below.
        connect(send, &QPushButton::clicked, this, &ExportView::exportToTabletRequested);
        auto* row = new QHBoxLayout();
        row->addWidget(send);
        row->addStretch(1);
        card->bodyLayout()->addLayout(row);
        // The last export's outcome ("Exported to mystudy.zpk. …") belongs with its button.
        packetMessage_ = SetupForm::note(QString(), card);
        packetMessage_->setObjectName(QStringLiteral("tabletExportMessage"));
        card->bodyLayout()->addWidget(packetMessage_);
        // The outcome may have been set before this rebuild replaced the label, so the text is
        // fetched now instead of waiting for the next messagesChanged.
        showPacketMessage();
        card->bodyLayout()->addWidget(SetupForm::note(model_.tabletNote, card));
        column->addWidget(card);
    }

    // At most one report card is built: the export buttons, or a prompt whose single button leads
    // to another screen. For none the page goes straight on to the data card.
    switch (model_.reportBlock) {
    case ExportReportBlock::none: break;
    case ExportReportBlock::exportDocument: {
        auto* card = new StudioCard(model_.blockTitle, model_.blockTag, content);
        card->setObjectName(QStringLiteral("exportDocumentCard"));
        card->bodyLayout()->setSpacing(12);
        auto* row = new ReflowGrid(150, 4, 10, card);
        for (const ReportExportChoice& choice : model_.documentButtons) {
            const bool prominent = choice.format == ReportExportFormat::pdf || choice.format == ReportExportFormat::docx;
            QPushButton* button = actionButton(choice.label, choice.symbol, prominent, row);
            button->setObjectName(choice.proposedName);
            // choice is captured by value because model_ and its buttons are replaced at the next
            // rebuild, while the click comes later.
            connect(button, &QPushButton::clicked, this, [this, choice] {
                // The stored report, with the editor's latest text.
                state_.flushReportEdits();
                // The stored bytes are read after the flush above, or the latest typing would be
                // left out. With no stored report, or when decoding throws, the pointer stays null
                // and an empty document is exported in its place.
                std::unique_ptr<QTextDocument> document;
                try {
                    if (state_.reportRTFData()) document = ReportStorage::decode(*state_.reportRTFData());
                } catch (const std::exception&) {
                    document.reset();
                }
                if (!document) document = std::make_unique<QTextDocument>();
                ReportExports::exportReport(state_, choice, *document);
            });
            row->addItem(button);
        }
        card->bodyLayout()->addWidget(row);
        card->bodyLayout()->addWidget(SetupForm::note(model_.documentNote, card));
        column->addWidget(card);
        break;
    }
    case ExportReportBlock::assembleFirst:
    case ExportReportBlock::nothingYet: {
        auto* card = new StudioCard(model_.blockTitle, model_.blockTag, content);
        card->setObjectName(QStringLiteral("reportBlockCard"));
        card->bodyLayout()->setSpacing(12);
        // Both cases share this card; the symbol is chosen here, while the texts and the button's
        // target come from the model.
        card->bodyLayout()->addWidget(new EvidenceLine(
            model_.reportBlock == ExportReportBlock::assembleFirst ? QStringLiteral("doc.append") : QStringLiteral("tray.and.arrow.down"),
            model_.blockLineTitle, model_.blockLineDetail, fixedColor(Palette::veritraceBlue()), std::nullopt, card));
        QPushButton* go = actionButton(model_.blockButton, QStringLiteral("arrow.right.circle"), true, card);
        connect(go, &QPushButton::clicked, this, [this, target = model_.blockButtonTarget] { emit navigateRequested(target); });
        auto* row = new QHBoxLayout();
        row->addWidget(go);
        row->addStretch(1);
        card->bodyLayout()->addLayout(row);
        column->addWidget(card);
        break;
    }
    }
    // The data and project card follows the report: the packet and the document come first.
    if (model_.showsDataCard) {
        auto* card = new StudioCard(model_.dataCardTitle, model_.dataCardTag, content);
        card->setObjectName(QStringLiteral("dataCard"));
        card->bodyLayout()->setSpacing(12);
        auto* row = new ReflowGrid(170, 2, 10, card);
        QPushButton* csv = actionButton(model_.csvButton, QStringLiteral("tablecells"), false, row);
        QPushButton* project = actionButton(model_.projectButton, QStringLiteral("folder"), false, row);
        // The CSV and project saves are carried out by the state itself, unlike the tablet export,
        // which is handed on as a signal.
        connect(csv, &QPushButton::clicked, this, [this] { state_.exportDatasetCSV(); });
        connect(project, &QPushButton::clicked, this, [this] { state_.saveProject(false); });
        row->addItem(csv);
        row->addItem(project);
        card->bodyLayout()->addWidget(row);
        card->bodyLayout()->addWidget(SetupForm::note(model_.dataCardNote, card));
        column->addWidget(card);
    }

    column->addStretch(1);
    finishContent();
}

}  // namespace zentra
