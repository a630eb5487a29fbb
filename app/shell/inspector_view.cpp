/*
 * Shows the side panel that belongs to the selected screen and keeps it in step with StudioState.
 * Clicks on the segmented pickers write the chosen tab or pane to the state; the state's signals
 * lead to InspectorView::refresh(), which picks the page, checks the matching segment and fills in
 * the contents. Panels specific to a screen come from ScreenRegistry and are replaced when the
 * selection changes. A single ResearcherNotesPane serves both pickers and is moved between their
 * Notes pages, while the notes themselves live in the state, keyed by screen.
 */
#include "app/shell/inspector_view.h"

#include "app/screens/screen_registry.h"
#include "app/screens/user_guide/user_guide_screen.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/state/screens/reproduce_presenter.h"
#include "app/state/studio_state.h"
#include "core/model/engine_version.h"

#include <algorithm>

#include <QButtonGroup>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace zentra {

namespace {

QString trimmedNote(const QString& note) { return note.trimmed(); }

QLabel* sectionHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(11, QFont::Bold));
    setTertiaryText(label);
    return label;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Midlight);
    line->setFixedHeight(1);
    return line;
}

// The recessed track of a segmented picker.
class SegmentTrack final : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // Both brushes are translucent black, so the track darkens whatever background lies behind it
    // instead of bringing a colour of its own.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Palette::appearanceOf(this) == Appearance::dark;
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor(0, 0, 0, 70) : QColor(0, 0, 0, 16));
        p.drawRoundedRect(QRectF(rect()), 7, 7);
    }
};

// One segment. Only the checked one is drawn raised: a light thumb over the track with the
// primary text, the others leave the track showing and use the secondary text. The style's own
// checked look (a sunken, darker button) reads as the unselected one next to raised neighbours in
// the dark appearance, so the segments draw themselves in both.
class SegmentButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // Paints in layers: thumb or hover tint, focus ring, then the label. The base class is not
    // called, so hover and keyboard focus would be invisible if they were not drawn here.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Palette::appearanceOf(this) == Appearance::dark;
        const QRectF thumb = QRectF(rect()).adjusted(2, 2, -2, -2);
        if (isChecked()) {
            p.setPen(QPen(dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 30), 1));
            p.setBrush(dark ? QColor(92, 96, 103) : QColor(255, 255, 255));
            p.drawRoundedRect(thumb.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        } else if (underMouse() && isEnabled()) {
            p.setPen(Qt::NoPen);
            p.setBrush(dark ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 10));
            p.drawRoundedRect(thumb, 5, 5);
        }
        if (hasFocus()) {
            p.setPen(QPen(Palette::veritraceBlue(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(thumb.adjusted(1, 1, -1, -1), 4, 4);
        }
        // A narrow inspector leaves a long label less room than it needs: the label shrinks a
        // little rather than running into its neighbours.
        // One size for the whole track, so that the tabs read as a set.
        QFont f = fittedFont(font(), text(), width() - 8);
        // Takes the smallest size that any segment of the track needs: if the labels fit at 12, 10
        // and 12 pixels, all three are drawn at 10. This relies on the segments being direct
        // children of the track and on fittedFont() returning a font sized in pixels, because
        // QFont::pixelSize() is -1 for one sized in points.
        for (const SegmentButton* other : parentWidget()->findChildren<SegmentButton*>(Qt::FindDirectChildrenOnly))
            f.setPixelSize(std::min(f.pixelSize(), fittedFont(font(), other->text(), other->width() - 8).pixelSize()));
        p.setFont(f);
        p.setPen(palette().color(isChecked() ? QPalette::WindowText : QPalette::PlaceholderText));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    // paintEvent() reads underMouse(), so entering and leaving must each request a repaint or the
    // hover tint would appear late or linger.
    void enterEvent(QEnterEvent* event) override {
        QToolButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override {
        QToolButton::leaveEvent(event);
        update();
    }
};

// A segmented picker: one checkable segment per label on a shared track.
QWidget* segmented(const QStringList& labels, QButtonGroup* group, const QString& accessibleName, QWidget* parent) {
    auto* row = new SegmentTrack(parent);
    row->setAccessibleName(accessibleName);
    row->setObjectName(QStringLiteral("segmented"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* b = new SegmentButton(row);
        b->setText(labels[i]);
        b->setCheckable(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumSize(1, 26);  // the track keeps its width; a long label shrinks instead
        b->setFont(kitFont(12, QFont::Medium));
        // The button's id is its label's index. Callers use it as a position among the enum's
        // cases, so the order of the labels matters.
        group->addButton(b, i);
        layout->addWidget(b);
    }
    // Checking a segment from code, as refresh() does, also unchecks the previous one.
    group->setExclusive(true);
    return row;
}

QScrollArea* scrolling(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns the content's background filling on. With both
    // fills off, the card colour painted by InspectorView::paintEvent() shows through.
    content->setAutoFillBackground(false);
    return scroll;
}

EvidenceLine* blueLine(const char* symbol, const char* title, const char* detail, QWidget* parent) {
    return new EvidenceLine(QString::fromUtf8(symbol), QString::fromUtf8(title), QString::fromUtf8(detail),
                            fixedColor(Palette::veritraceBlue()), std::nullopt, parent);
}

// The blue banner of the Why native tab.
class Banner final : public QWidget {
public:
    explicit Banner(QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(15, 15, 15, 15);
        layout->setSpacing(6);
        auto* title = new QLabel(QStringLiteral("Built for this computer. No dependencies."), this);
        title->setFont(kitFont(16, QFont::Bold));
        title->setWordWrap(true);
        auto* text = new QLabel(QStringLiteral("A self-contained statistical engine: spreadsheet and CSV data are read "
                                               "locally, analysed locally and never need an upload."),
                                this);
        text->setFont(kitFont(13));
        text->setWordWrap(true);
        // One palette copy serves both labels: each setPalette() call takes the colour set just
        // before it, opaque white for the title and slightly translucent white for the text.
        QPalette p = palette();
        p.setColor(QPalette::WindowText, Qt::white);
        title->setPalette(p);
        p.setColor(QPalette::WindowText, QColor(255, 255, 255, 235));
        text->setPalette(p);
        layout->addWidget(title);
        layout->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient is built from the current rectangle on every paint, so it still runs from
        // corner to corner after a resize.
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, Palette::veritraceBlue());
        g.setColorAt(1, QColor::fromRgbF(0.23f, 0.54f, 0.94f));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

}  // namespace

// ---- Researcher notes ----

ResearcherNotesPane::ResearcherNotesPane(StudioState& state, NoteStaging staging, QWidget* parent)
    : QWidget(parent), state_(state), staging_(std::move(staging)) {
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(sectionHeading(QStringLiteral("RESEARCHER NOTES"), content));
    editor_ = new QPlainTextEdit(content);
    editor_->setObjectName(QStringLiteral("notesEditor"));
    editor_->setPlaceholderText(QStringLiteral("Jot observations, decisions, or hunches..."));
    editor_->setFont(kitFont(13));
    // The editor's height is bounded in text lines rather than fixed pixels, so it follows the
    // font. With a line spacing of 16 it can range from 8 * 16 + 12 = 140 to 24 * 16 + 12 = 396
    // pixels; longer notes scroll inside the editor.
    const int line = QFontMetrics(editor_->font()).lineSpacing();
    editor_->setMinimumHeight(line * 8 + 12);
    editor_->setMaximumHeight(line * 24 + 12);
    column->addWidget(editor_);
    caption_ = new QLabel(content);
    caption_->setWordWrap(true);
    caption_->setFont(kitFont(11));
    setSecondaryText(caption_);
    column->addWidget(caption_);
    stage_ = new QPushButton(content);
    stage_->setObjectName(QStringLiteral("stageNoteButton"));
    stage_->setMinimumHeight(32);
    column->addWidget(stage_);
    column->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scrolling(content, this));

    // Stores what is typed under the screen shown at that moment. The comparison skips the write
    // when the stored note already matches, so a text change that brings nothing new does not
    // touch the state.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        const QString key = rawValue(screen_);
        if (state_.researcherNotes().value(key) == editor_->toPlainText()) return;
        const QString text = editor_->toPlainText();
        state_.researcherNotes.edit([&](NoteMap& notes) { notes.insert(key, text); });
    });
    // The stage callback is optional; without it a click only refreshes. The refresh afterwards
    // asks isStaged again, which updates the button's label and enabled state.
    connect(stage_, &QPushButton::clicked, this, [this] {
        if (staging_.stage) staging_.stage(screen_);
        refresh();
    });
    connect(&state_, &StudioState::inspectorChanged, this, &ResearcherNotesPane::refresh);
    // The button depends on whether the note is staged, so changes to the report have to refresh
    // the pane as well as changes to the notes.
    connect(&state_, &StudioState::reportChanged, this, &ResearcherNotesPane::refresh);
    refresh();
}

// InspectorView::refresh() calls this on every pass, often with the same screen, so it has to be
// harmless to repeat.
void ResearcherNotesPane::setScreen(StudioScreen screen) {
    screen_ = screen;
    refresh();
}

// Brings the editor, caption and button in line with the state for the current screen. A screen
// without a note yields an empty string, which clears the text left by the previous screen.
void ResearcherNotesPane::refresh() {
    const QString note = state_.researcherNotes().value(rawValue(screen_));
    // setPlainText() resets the cursor and the undo history, so it runs only when the text really
    // differs; otherwise a refresh during typing would throw the cursor back to the start. Signals
    // are blocked so that loading a note is not handled as typing.
    if (editor_->toPlainText() != note) {
        const QSignalBlocker block(editor_);
        editor_->setPlainText(note);
    }
    editor_->setAccessibleName(QStringLiteral("Researcher notes for ") + title(screen_));
    caption_->setText(QStringLiteral("Notes stay with the ") + title(screen_) +
                      QStringLiteral(" screen and save with the project. Stage them to carry the text into the report."));
    // Without an isStaged callback the note counts as not staged.
    const bool staged = staging_.isStaged && staging_.isStaged(screen_);
    stage_->setText(staged ? QStringLiteral("Staged in Report") : QStringLiteral("Add to Report"));
    stage_->setIcon(symbolIcon(QStringLiteral("text.badge.plus"), palette().color(QPalette::ButtonText)));
    // A note of nothing but spaces or line breaks trims to empty and cannot be staged, and neither
    // can one that is already in the report.
    stage_->setEnabled(!trimmedNote(note).isEmpty() && !staged);
}

// ---- Inspector ----

InspectorView::InspectorView(StudioState& state, CommandBus& bus, NoteStaging staging, QWidget* parent)
    : QWidget(parent), state_(state), bus_(bus) {
    setObjectName(QStringLiteral("inspector"));
    setAccessibleName(QStringLiteral("Setup inspector"));
    notes_ = new ResearcherNotesPane(state_, std::move(staging), this);
    pages_ = new QStackedWidget(this);
    tabbed_ = buildTabbed();
    analysis_ = buildAnalysis();
    tablePages_ = new QStackedWidget(this);
    // The placeholder is added first and so has index 0 here and in reportFormatPages_.
    // placeScreenPanels() goes back to that index when a screen brings no panel of its own, so
    // nothing may be inserted before it.
    tablePages_->addWidget(buildPlaceholder(QStringLiteral("Table inspector"),
                                            QStringLiteral("Column names, types and grid size of the blank dataset.")));
    tableInspector_ = tablePages_;
    reportFormatPages_ = new QStackedWidget(this);
    reportFormatPages_->addWidget(buildPlaceholder(QStringLiteral("Report formatting"),
                                                   QStringLiteral("Fonts, headings and table styles of the assembled report.")));
    reportFormat_ = reportFormatPages_;
    for (QWidget* w : {tabbed_, analysis_, tableInspector_, reportFormat_}) pages_->addWidget(w);
    // The notes pane starts in the tabbed page's host, which buildTabbed() has to have created by
    // now. refresh() moves it to the other host when needed.
    notesHostTabbed_->layout()->addWidget(notes_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    connect(&state_, &StudioState::selectionChanged, this, &InspectorView::refresh);
    connect(&state_, &StudioState::inspectorChanged, this, &InspectorView::refresh);
    // Whether the dataset is editable helps decide which page is shown, so a dataset change can
    // switch the inspector even though the selection stays the same.
    connect(&state_, &StudioState::datasetChanged, this, &InspectorView::refresh);
    // Builds the panels and picks the page for the current selection, without waiting for a first
    // signal.
    refresh();
}

QWidget* InspectorView::buildPlaceholder(const QString& titleText, const QString& detail) {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(new EmptyStateView(QStringLiteral("doc.badge.gearshape"), titleText, detail,
                                         fixedColor(Palette::veritraceBlue()), page));
    layout->addStretch(1);
    return page;
}

QWidget* InspectorView::buildTabbed() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabButtons_ = new QButtonGroup(page);
    // The labels, the pages added to tabPages_ below and the cases of InspectorTab must keep the
    // same order, because one number stands for all three. Coach, for instance, is label 2 and
    // page 2, so its enum case has to be 2 as well. A new tab has to be put in the same place in
    // each.
    auto* picker = segmented({QStringLiteral("Why native"), QStringLiteral("Reproduce"), QStringLiteral("Coach"),
                              QStringLiteral("Notes")},
                             tabButtons_, QStringLiteral("Inspector tab"), page);
    auto* pickerRow = new QVBoxLayout();
    pickerRow->setContentsMargins(12, 12, 12, 12);
    pickerRow->addWidget(picker);
    layout->addLayout(pickerRow);
    layout->addWidget(divider(page));
    tabPages_ = new QStackedWidget(page);

    // Created without a parent: the scroll area takes ownership when the page is handed to
    // scrolling() below. The other scrolled tabs work the same way.
    auto* why = new QWidget();
    auto* whyLayout = new QVBoxLayout(why);
    whyLayout->setContentsMargins(16, 16, 16, 16);
    whyLayout->setSpacing(14);
    whyLayout->addWidget(new Banner(why));
    whyLayout->addWidget(blueLine("bolt.fill", "Instant and offline",
                                  "No runtime bridge, server request, package manager, or internet connection is required.", why));
    whyLayout->addWidget(blueLine("lock.fill", "Private by default",
                                  "Imported rows stay in memory and future .vtq projects can store a local copy or pointer.", why));
    whyLayout->addWidget(blueLine("doc.badge.gearshape", "Reproducible methods",
                                  "Analyses are designed to save method metadata as .vtmethod files.", why));
    whyLayout->addWidget(blueLine("exclamationmark.triangle", "Careful evidence",
                                  "Reliability output is framed as evidence, not proof of validity.", why));
    whyLayout->addStretch(1);
    tabPages_->addWidget(scrolling(why, tabPages_));

    auto* reproduce = new QWidget();
    auto* reproduceColumn = new QVBoxLayout(reproduce);
    reproduceColumn->setContentsMargins(16, 16, 16, 16);
    reproduceColumn->setSpacing(12);
    reproduceColumn->addWidget(sectionHeading(QStringLiteral("METHOD METADATA"), reproduce));
    // The rows get a layout of their own, so fillReproduce() can empty it completely without
    // removing the heading above or the stretch below.
    reproduceLayout_ = new QVBoxLayout();
    reproduceLayout_->setSpacing(0);
    reproduceColumn->addLayout(reproduceLayout_);
    reproduceColumn->addStretch(1);
    tabPages_->addWidget(scrolling(reproduce, tabPages_));

    auto* coach = new QWidget();
    auto* coachLayout = new QVBoxLayout(coach);
    coachLayout->setContentsMargins(16, 16, 16, 16);
    coachLayout->setSpacing(12);
    coachLayout->addWidget(blueLine("checkmark.seal", "Use reliability narrowly",
                                    "Only psychometric, test, or rubric items are eligible by default.", coach));
    coachLayout->addWidget(blueLine("xmark.seal", "Do not overclaim",
                                    "A high alpha does not mean the instrument is valid or unbiased.", coach));
    coachLayout->addWidget(blueLine("person.2.badge.gearshape", "Background variables stay out",
                                    "Age, gender, role, department, and similar fields are treated as context or grouping variables.",
                                    coach));
    coachLayout->addWidget(blueLine("number", "Small samples need caution",
                                    "When n is below 30, results should be described as unstable and exploratory.", coach));
    coachLayout->addStretch(1);
    tabPages_->addWidget(scrolling(coach, tabPages_));

    // Not wrapped in a scroll area, because ResearcherNotesPane already scrolls its own content.
    notesHostTabbed_ = new QWidget();
    auto* nl = new QVBoxLayout(notesHostTabbed_);
    nl->setContentsMargins(0, 0, 0, 0);
    tabPages_->addWidget(notesHostTabbed_);
    layout->addWidget(tabPages_, 1);

    // idClicked reports clicks, not setChecked(), so refresh() can check a button without writing
    // to the state again. The handler only stores the choice; the page itself is switched in
    // refresh().
    connect(tabButtons_, &QButtonGroup::idClicked, this, [this](int id) {
        state_.inspectorTab.set(allCases<InspectorTab>()[static_cast<size_t>(id)]);
    });
    return page;
}

QWidget* InspectorView::buildAnalysis() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    paneButtons_ = new QButtonGroup(page);
    // As with the tabs, the labels, the pages of panePages_ and the cases of InspectorPane share
    // one order: Setup 0, Guide 1, Notes 2.
    auto* picker = segmented({QStringLiteral("Setup"), QStringLiteral("Guide"), QStringLiteral("Notes")}, paneButtons_,
                             QStringLiteral("Inspector pane"), page);
    auto* pickerRow = new QVBoxLayout();
    pickerRow->setContentsMargins(12, 10, 12, 10);
    pickerRow->addWidget(picker);
    layout->addLayout(pickerRow);
    layout->addWidget(divider(page));
    panePages_ = new QStackedWidget(page);

    auto* setup = new QWidget();
    auto* sl = new QVBoxLayout(setup);
    sl->setContentsMargins(16, 16, 16, 16);
    // Left empty here; refresh() writes the selected screen's name into it.
    setupTitle_ = new QLabel(setup);
    setupTitle_->setFont(kitFont(14, QFont::DemiBold));
    sl->addWidget(setupTitle_);
    auto* setupNote = new QLabel(QStringLiteral("The setup panel of this screen appears here: variables, options and "
                                                "the run button."),
                                 setup);
    setupNote->setWordWrap(true);
    setupNote->setFont(kitFont(12));
    setSecondaryText(setupNote);
    sl->addWidget(setupNote);
    sl->addStretch(1);
    // Kept by pointer so that placeScreenPanels() can return to it. A screen's own setup panel is
    // added beside it in setupPages_ rather than replacing it.
    setupPlaceholder_ = setup;
    setupPages_ = new QStackedWidget();
    setupPages_->addWidget(setup);
    panePages_->addWidget(setupPages_);

    auto* guide = new GuidePane();
    guidePane_ = guide;
    panePages_->addWidget(guide);

    notesHostAnalysis_ = new QWidget();
    auto* nl = new QVBoxLayout(notesHostAnalysis_);
    nl->setContentsMargins(0, 0, 0, 0);
    panePages_->addWidget(notesHostAnalysis_);
    layout->addWidget(panePages_, 1);

    connect(paneButtons_, &QButtonGroup::idClicked, this, [this](int id) {
        state_.inspectorPane.set(allCases<InspectorPane>()[static_cast<size_t>(id)]);
    });
    return page;
}

// Rebuilds the rows from scratch. takeAt() hands the layout item to the caller, and deleting that
// item does not delete the widget it holds, so both are deleted, the widget first because it is
// reached through the item.
void InspectorView::fillReproduce() {
    while (QLayoutItem* item = reproduceLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ReproduceRow& row : ReproducePresenter::rows(state_)) {
        // The row is created without a parent; adding it to the layout makes it a child of the
        // page that the layout belongs to.
        reproduceLayout_->addWidget(new ValueRow(row.label, row.value));
    }
}

// Replaces the panels that the selected screen registers. It is called on every refresh but does
// its work once per selection, so whatever the user has entered in a panel's widgets is not lost
// when the state changes for another reason.
void InspectorView::placeScreenPanels() {
    const StudioScreen screen = state_.selection();
    if (panelsScreen_ == screen) return;
    // Recorded before the panels are built, so a refresh triggered while a factory runs returns at
    // the check above instead of building a second set.
    panelsScreen_ = screen;
    // The selection may have been changed by a control inside one of these panels, so they are
    // deleted later, once control is back in the event loop. A QStackedWidget drops a page by
    // itself when that page is destroyed. The pointers are cleared at once so that nothing reaches
    // the old panels through them.
    for (QWidget** old : {&screenSetup_, &screenTableInspector_}) {
        if (*old) {
            (*old)->deleteLater();
            *old = nullptr;
        }
    }
    const ScreenEntry* entry = ScreenRegistry::shared().find(screen);
    const ScreenContext context{state_, bus_, window()};
    // A screen whose inspector is the report's formatting panel registers that panel as its setup.
    const bool formatPanel = inspectorContentFor(screen, state_.isDatasetEditable()) == InspectorContent::reportFormat;
    // A screen may have no registry entry, or an entry without a setup factory; both end in the
    // placeholders.
    if (entry && entry->setup) {
        screenSetup_ = entry->setup(context);
        QStackedWidget* pages = formatPanel ? reportFormatPages_ : setupPages_;
        pages->addWidget(screenSetup_);
        pages->setCurrentWidget(screenSetup_);
    } else {
        // Either stack may have held the previous screen's panel, so both go back to their
        // placeholder.
        setupPages_->setCurrentWidget(setupPlaceholder_);
        reportFormatPages_->setCurrentIndex(0);
    }
    // Handled apart from the setup panel: a screen can register both, and refresh() decides which
    // one is visible.
    if (entry && entry->tableInspector) {
        screenTableInspector_ = entry->tableInspector(context);
        tablePages_->addWidget(screenTableInspector_);
        tablePages_->setCurrentWidget(screenTableInspector_);
    } else {
        tablePages_->setCurrentIndex(0);
    }
}

// Forgetting the recorded screen makes the refresh build the panels anew although the selection is
// unchanged. The old panels are discarded, along with anything held only in their widgets.
void InspectorView::rebuildScreenPanels() {
    panelsScreen_.reset();
    refresh();
}

// Derives everything shown from the state, so it can run after any change and any number of times.
// The screen's panels are put in place first, so the page chosen afterwards already holds the
// right one.
void InspectorView::refresh() {
    placeScreenPanels();
    content_ = inspectorContentFor(state_.selection(), state_.isDatasetEditable());
    notes_->setScreen(state_.selection());
    switch (content_) {
    case InspectorContent::tabbed: {
        pages_->setCurrentWidget(tabbed_);
        const int tab = static_cast<int>(state_.inspectorTab());
        // button() returns null for an id that has no segment, and then the checked segment stays
        // as it was.
        if (auto* b = tabButtons_->button(tab)) b->setChecked(true);
        tabPages_->setCurrentIndex(tab);
        // Adding the pane to this host's layout also takes it out of the other host. The parent
        // check avoids adding it again on each refresh, and while another tab is open the pane
        // stays where it was last used.
        if (state_.inspectorTab() == InspectorTab::notes && notes_->parentWidget() != notesHostTabbed_) {
            notesHostTabbed_->layout()->addWidget(notes_);
        }
        // The rows are rebuilt only while their tab is chosen, which spares the work on other
        // refreshes. They may therefore be out of date while hidden and are renewed by the refresh
        // that shows them.
        if (state_.inspectorTab() == InspectorTab::reproduce) fillReproduce();
        break;
    }
    case InspectorContent::analysis: {
        pages_->setCurrentWidget(analysis_);
        const int pane = static_cast<int>(state_.inspectorPane());
        if (auto* b = paneButtons_->button(pane)) b->setChecked(true);
        panePages_->setCurrentIndex(pane);
        setupTitle_->setText(title(state_.selection()) + QStringLiteral(" setup"));
        guidePane_->setScreen(state_.selection());
        if (state_.inspectorPane() == InspectorPane::notes && notes_->parentWidget() != notesHostAnalysis_) {
            notesHostAnalysis_->layout()->addWidget(notes_);
        }
        break;
    }
    // Nothing more to fill in for these two pages: placeScreenPanels() has already chosen between
    // the screen's panel and the placeholder inside them.
    case InspectorContent::tableInspector: pages_->setCurrentWidget(tableInspector_); break;
    case InspectorContent::reportFormat: pages_->setCurrentWidget(reportFormat_); break;
    }
}

void InspectorView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Palette::studioCard(this));
}

}  // namespace zentra
