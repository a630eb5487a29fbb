// The report section's screens without a display: the Findings screen's texts and rules, the
// questions before a report with edits is replaced, the technical appendix's method rows and
// the export screen's cards, plus the state operations behind the staged-findings list.
#include "app/state/screens/export_presenter.h"
#include "app/state/screens/findings_presenter.h"
#include "app/state/screens/technical_appendix_presenter.h"
#include "app/state/studio_state.h"
#include "core/model/method_file.h"
#include "project_test_support.h"
#include "state_test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

namespace zentra::report_screens_test {

// Titles and summaries are numbered from 1, so a count of 3 gives Finding 1 to Finding 3 and a
// count of 0 skips the loop and gives an empty list. After a move or a removal the title alone
// shows which finding stands where.
QList<ReportItem> stagedFindings(int count) {
    QList<ReportItem> items;
    for (int i = 1; i <= count; ++i) {
        ReportItem item;
        item.title = QStringLiteral("Finding %1").arg(i);
        item.apaSummary = QStringLiteral("Summary %1.").arg(i);
        items.append(item);
    }
    return items;
}

TEST(FindingsPresenter, SituationsDecideTheHeaderTheEmptyStateAndTheList) {
    // The first two fields are what the presenter is given, and the rest is what the model must
    // show for that pair.
    struct Case {
        int staged;
        bool document;
        const char* pill;
        const char* assemble;
        bool enabled;
        const char* emptyTitle;
    };
    // The four rows pair none or three staged with and without a document, so each rule can be
    // seen apart. The button's label follows the document, while its enabled state and the empty
    // title follow the staged count: three staged without a document gives an enabled Assemble
    // report, none staged with a document a disabled Re-assemble.
    const Case cases[] = {
        {0, false, "0 staged", "Assemble report", false, "Your report is empty"},
        {3, false, "3 staged", "Assemble report", true, "Ready to assemble"},
        {3, true, "3 staged", "Re-assemble", true, "Ready to assemble"},
        // All findings removed under a document: it stays, but cannot be re-assembled.
        {0, true, "0 staged", "Re-assemble", false, "Your report is empty"},
    };
    for (const Case& c : cases) {
        // All rows share the expectations below, so the trace is what tells which row failed.
        SCOPED_TRACE(::testing::Message() << c.staged << " staged, document " << c.document);
        const FindingsModel m = FindingsPresenter::present(stagedFindings(c.staged), c.document);
        EXPECT_EQ(m.stagedPill, QString::fromUtf8(c.pill));
        EXPECT_EQ(m.assembleLabel, QString::fromUtf8(c.assemble));
        EXPECT_EQ(m.assembleEnabled, c.enabled);
        EXPECT_EQ(m.hasDocument, c.document);
        EXPECT_EQ(m.emptyTitle, QString::fromUtf8(c.emptyTitle));
        EXPECT_EQ(m.showsStagedList, c.staged > 0);
        // The cast keeps both sides of the comparison unsigned.
        EXPECT_EQ(m.stagedRows.size(), size_t(c.staged));
        // The tablet packet needs a staged finding, with or without a document.
        EXPECT_EQ(m.showsTabletButton, c.staged > 0);
    }
    // The detail text carries the staged count, here 3, so it is compared outside the table.
    const FindingsModel ready = FindingsPresenter::present(stagedFindings(3), false);
    EXPECT_EQ(ready.emptyDetail, QStringLiteral("3 result(s) staged. Click Assemble report to build an editable document, "
                                                "then edit and export it."));
    EXPECT_EQ(FindingsPresenter::present({}, false).emptyDetail,
              QStringLiteral("Run an analysis, then click \"Add to report\" on the result. Staged results assemble into "
                             "an editable report you can format and export."));
    // The first row cannot move up, the last cannot move down.
    ASSERT_EQ(ready.stagedRows.size(), 3u);
    // The two flags are "can move up" and then "can move down". With three rows the first has
    // false and true, the middle one has both, and the last has true and false; a single row would
    // be first and last at once.
    EXPECT_EQ(ready.stagedRows[0], (StagedFindingRow{"1", "Finding 1", "Summary 1.", false, true}));
    EXPECT_EQ(ready.stagedRows[1], (StagedFindingRow{"2", "Finding 2", "Summary 2.", true, true}));
    EXPECT_EQ(ready.stagedRows[2], (StagedFindingRow{"3", "Finding 3", "Summary 3.", true, false}));
}

TEST(FindingsPresenter, ReplacingTheReportAsksFirstAndSaysWhatIsLost) {
    EXPECT_FALSE(FindingsPresenter::documentExists(std::nullopt));
    EXPECT_FALSE(FindingsPresenter::documentExists(QByteArray()));  // zero bytes: no document
    EXPECT_TRUE(FindingsPresenter::documentExists(QByteArray("x")));
    EXPECT_FALSE(FindingsPresenter::assembleAsksFirst(false));
    EXPECT_TRUE(FindingsPresenter::assembleAsksFirst(true));

    // The second argument picks the wording and the first is the number put into the message. With
    // true the title and the confirm button name the edits that go; with false, as checked below,
    // there is still a question, but its title is the neutral one.
    const ReportQuestion edited = FindingsPresenter::reassembleQuestion(4, true);
    EXPECT_EQ(edited.title, QStringLiteral("Replace your edited report?"));
    EXPECT_EQ(edited.message, QStringLiteral("This rebuilds the document from your 4 staged result(s) and replaces any "
                                             "edits you made."));
    EXPECT_EQ(edited.confirm, QStringLiteral("Re-assemble (replaces edits)"));
    EXPECT_EQ(edited.cancel, QStringLiteral("Cancel"));
    EXPECT_EQ(FindingsPresenter::reassembleQuestion(2, false).title, QStringLiteral("Re-assemble report?"));

    // Opening a draft asks only over edits.
    EXPECT_FALSE(FindingsPresenter::openDraftAsksFirst(false, false));
    // The first flag alone is not enough: a draft opens without a question until both flags are
    // true.
    EXPECT_FALSE(FindingsPresenter::openDraftAsksFirst(true, false));
    EXPECT_TRUE(FindingsPresenter::openDraftAsksFirst(true, true));
    EXPECT_EQ(FindingsPresenter::openDraftQuestion().title, QStringLiteral("Replace your edited report?"));
}

TEST(FindingsPresenter, ExportChoicesProposeTheirNames) {
    // The argument chooses between menu and button wording: with true the labels end in an
    // ellipsis, with false they do not, as the Word label at the end shows. Entries are read by
    // index, so the order PDF, Word, Rich Text, Markdown is part of what is checked.
    const auto menu = FindingsPresenter::exportChoices(true);
    ASSERT_EQ(menu.size(), 4u);
    const QStringList labels{menu[0].label, menu[1].label, menu[2].label, menu[3].label};
    EXPECT_EQ(labels, (QStringList{"PDF…", "Word (.docx)…", "Rich Text (.rtf)…", "Markdown (.md)…"}));
    const auto buttons = FindingsPresenter::exportChoices(false);
    const QStringList names{buttons[0].proposedName, buttons[1].proposedName, buttons[2].proposedName,
                            buttons[3].proposedName};
    EXPECT_EQ(names, (QStringList{"Veritrace-Report.pdf", "Veritrace-Report.docx", "Veritrace-Report.rtf",
                                  "Veritrace-Report.md"}));
    EXPECT_EQ(buttons[1].label, QStringLiteral("Word (.docx)"));
}

TEST(TechnicalAppendixPresenter, RowsOfTheSelectedScreensMethodRecord) {
    // Declared before the state, so the state is destroyed first and the fakes outlive it.
    testing::FakeServices fakes;
    StudioState state(fakes.services());
    // The selected screen decides which record activeMethodFile() builds. For this screen the
    // analysis type is "project review" and no variables are listed, which is why the second value
    // is empty.
    state.selection.set(StudioScreen::technicalAppendix);
    const TechnicalAppendixModel first = TechnicalAppendixPresenter::present(state.activeMethodFile());
    ASSERT_EQ(first.rows.size(), 5u);
    const QStringList labels{first.rows[0].label, first.rows[1].label, first.rows[2].label, first.rows[3].label,
                             first.rows[4].label};
    EXPECT_EQ(labels, (QStringList{"analysis_type", "variables_used", "missing_data_rule", "engine_version", "filename"}));
    EXPECT_EQ(first.rows[0].value, QStringLiteral("project review"));
    EXPECT_EQ(first.rows[1].value, QString());
    EXPECT_EQ(first.rows[3].value, QStringLiteral("Veritrace native 0.1.0"));
    // The name is made of the analysis type with its space turned into an underscore, eight
    // uppercase hex digits and the extension. The pattern leaves the digits open because they
    // change from record to record.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^project_review_[0-9A-F]{8}\\.vtmethod$")).match(first.rows[4].value).hasMatch())
        << first.rows[4].value.toStdString();
    // A fresh record per redraw.
    EXPECT_NE(TechnicalAppendixPresenter::present(state.activeMethodFile()).rows[4].value, first.rows[4].value);

    // A record filled by hand needs no state, so the presenter's formatting can be checked with
    // chosen values: the variables are joined with a comma and a space.
    MethodFile record;
    record.analysisType = "Independent t-test / Welch";
    record.variablesUsed = {"A1", "gender"};
    record.missingDataRule = "listwise deletion";
    const TechnicalAppendixModel named = TechnicalAppendixPresenter::present(record);
    EXPECT_EQ(named.rows[1].value, QStringLiteral("A1, gender"));
    // Letters are lowercased, the hyphen stays, and each space or slash becomes its own underscore
    // without merging. The three characters " / " therefore give three underscores before "welch",
    // and the next underscore starts the suffix.
    EXPECT_TRUE(named.rows[4].value.startsWith(QStringLiteral("independent_t-test___welch_")));
    EXPECT_EQ(named.cardTag, QStringLiteral(".vtmethod"));
}

TEST(ExportPresenter, CardsFollowTheDataTheStagedFindingsAndTheReport) {
    struct Case {
        std::int64_t columns;
        qsizetype staged;
        bool document;
        bool dataCard;
        ExportReportBlock block;
        const char* blockTitle;
    };
    // A document comes before staged findings, and staged findings before the empty message: five
    // columns with two staged ask to assemble first, and the same with a document offers the
    // export. Five columns with nothing staged show no report block at all, hence the empty title.
    // The data card follows the column count, whatever the report's situation.
    const Case cases[] = {
        {0, 0, false, false, ExportReportBlock::nothingYet, "Nothing to export yet"},
        {5, 0, false, true, ExportReportBlock::none, ""},
        {5, 2, false, true, ExportReportBlock::assembleFirst, "Report document"},
        {0, 2, false, false, ExportReportBlock::assembleFirst, "Report document"},
        {5, 2, true, true, ExportReportBlock::exportDocument, "Export report document"},
        {5, 0, true, true, ExportReportBlock::exportDocument, "Export report document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.columns << " columns, " << c.staged << " staged, document " << c.document);
        const ExportModel m = ExportPresenter::present(c.columns, c.staged, c.document);
        EXPECT_EQ(m.showsDataCard, c.dataCard);
        EXPECT_EQ(m.reportBlock, c.block);
        EXPECT_EQ(m.blockTitle, QString::fromUtf8(c.blockTitle));
        EXPECT_EQ(m.documentButtons.size(), c.document ? 4u : 0u);
        // The packet needs data or a staged finding, not an assembled report.
        EXPECT_EQ(m.showsTabletCard, c.columns > 0 || c.staged > 0);
    }
    // The block's button leads to where the next step is taken: to the findings when some are
    // staged but not assembled, to the overview when there is nothing to export.
    EXPECT_EQ(ExportPresenter::present(5, 2, false).blockButtonTarget, StudioScreen::findings);
    EXPECT_EQ(ExportPresenter::present(0, 0, false).blockButtonTarget, StudioScreen::overview);
    const ExportModel m = ExportPresenter::present(0, 0, false);
    EXPECT_EQ(m.title, QStringLiteral("Share & export"));
    ASSERT_EQ(m.guide.size(), 3u);
    EXPECT_EQ(m.guide[0].title, QStringLiteral("Save Project"));
    EXPECT_EQ(m.guide[1].title, QStringLiteral("Export to Tablet"));
    EXPECT_EQ(m.guide[1].file, QStringLiteral(".zpk"));
    EXPECT_EQ(m.guide[2].file, QStringLiteral("PDF, Word, or .zentrareport"));
    // Only the end of the note is compared. The leading space belongs to it, because the sentence
    // with the row limit follows other text.
    EXPECT_TRUE(m.tabletNote.endsWith(QStringLiteral(" The packet holds up to 24 rows of the data.")));
}

// The staged list's moves and removals, and when the report counts as edited.
class ReportListState : public ::testing::Test {
protected:
    // The assembled bytes hold nothing but the number of findings, so a test can tell from the
    // document how long the list was when it was built.
    class StoredDocuments final : public ReportDocuments {
    public:
        std::optional<QByteArray> assemble(const QList<ReportItem>& items, const QString&, qint64) override {
            return QByteArray("report of ") + QByteArray::number(items.size());
        }
        // The document texts used in this fixture's tests all begin with "report", so each of them
        // passes this check.
        bool isReadable(const QByteArray& bytes) override { return bytes.startsWith("report"); }
    };
    // The document service goes into a local copy of the services and must be there before the
    // state is constructed from them. Each test then starts with Finding 1 to Finding 3 staged and
    // nothing assembled.
    void SetUp() override {
        auto services = fakes.services();
        services.reportDocuments = std::make_shared<StoredDocuments>();
        state = std::make_unique<StudioState>(services);
        for (const ReportItem& item : stagedFindings(3)) state->addToReport(item);
    }
    QStringList titles() const {
        QStringList out;
        for (const ReportItem& item : state->reportItems()) out << item.title;
        return out;
    }
    // Must stay above state: members are destroyed in reverse order, so the state goes before the
    // fakes it was built from.
    testing::FakeServices fakes;
    std::unique_ptr<StudioState> state;
};

TEST_F(ReportListState, MovesAndRemovalsKeepEveryOtherFindingInOrder) {
    state->moveReportItem(2, 0);
    EXPECT_EQ(titles(), (QStringList{"Finding 3", "Finding 1", "Finding 2"}));
    // The target is the finding's index in the resulting list. Moving 0 to 1 swaps the first two,
    // whereas "insert before the item now at 1" would change nothing.
    state->moveReportItem(0, 1);
    EXPECT_EQ(titles(), (QStringList{"Finding 1", "Finding 3", "Finding 2"}));
    // With three findings the valid indexes are 0 to 2. A source or target outside them is
    // ignored, and so is a move onto the same place.
    for (const auto& [from, to] : std::vector<std::pair<qsizetype, qsizetype>>{{-1, 0}, {0, 3}, {3, 0}, {1, 1}}) {
        state->moveReportItem(from, to);
        EXPECT_EQ(titles(), (QStringList{"Finding 1", "Finding 3", "Finding 2"}));
    }
    state->removeReportItem(1);
    EXPECT_EQ(titles(), (QStringList{"Finding 1", "Finding 2"}));
    // Two findings are left, so 5 and -1 both lie outside the list and must remove nothing.
    state->removeReportItem(5);
    state->removeReportItem(-1);
    EXPECT_EQ(titles(), (QStringList{"Finding 1", "Finding 2"}));
    // The assembled document stays until it is assembled again.
    state->assembleReport();
    state->removeReportItem(0);
    // Two findings were staged when the document was built and one is left now, so "report of 2"
    // shows that the removal did not rebuild it.
    EXPECT_EQ(state->reportRTFData(), QByteArray("report of 2"));
}

TEST_F(ReportListState, EditsDraftsAndProjectsMarkTheReportAsEdited) {
    EXPECT_FALSE(state->reportEdited());
    state->assembleReport();
    EXPECT_FALSE(state->reportEdited());
    // Text coming from the editor sets the edited mark, and assembling again clears it, since the
    // document then matches what the findings produce.
    state->updateReportDocument(QByteArray("report, typed into"));
    EXPECT_TRUE(state->reportEdited());
    state->assembleReport();
    EXPECT_FALSE(state->reportEdited());

    QTemporaryDir dir;
    const QString draft = dir.filePath(QStringLiteral("draft.zentrareport"));
    QFile file(draft);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("report from a draft");
    file.close();
    // The path is queued before openReport() runs, because the fake dialog hands it out as the
    // user's choice. The file is closed by then, so its whole text is on disk.
    fakes.dialogs->answers.push_back(draft);
    state->openReport();
    EXPECT_EQ(state->reportRTFData(), QByteArray("report from a draft"));
    EXPECT_TRUE(state->reportEdited());

    // A project's report is the user's own work.
    const QMap<QString, QString> settings = state->projectSettings();
    // The settings map alone carries the report into this second state. Nothing was typed there,
    // yet the restored report counts as edited, so replacing it is treated like replacing the
    // user's own text.
    StudioState reopened(fakes.services());
    reopened.restoreProjectSettings(settings);
    EXPECT_TRUE(reopened.reportEdited());
    state->clearReport();
    EXPECT_FALSE(state->reportEdited());
}

}  // namespace zentra::report_screens_test
