/*
 * Builds the whole content of the export screen from three facts: how many columns the data has,
 * how many findings are staged and whether a report document exists. The guide and the texts of
 * the data and tablet cards are filled on every call, and two flags say whether those cards show.
 * The fourth block is then picked by a chain in which a document wins over staged findings, and
 * staged findings win over missing data. Nothing is kept between calls, so a change in any of the
 * three facts needs a fresh model.
 */
#include "app/state/screens/export_presenter.h"

namespace zentra::ExportPresenter {

ExportModel present(std::int64_t columnCount, qsizetype stagedCount, bool documentExists) {
    ExportModel m;
    m.eyebrow = QStringLiteral("Report");
    m.title = QStringLiteral("Share & export");
    m.subtitle = QStringLiteral("Three different saves, each for a different job. Pick the one that matches what you need.");
    m.guideTitle = QStringLiteral("Which file do I use?");
    m.guideTag = QStringLiteral("Quick guide");
    m.guide = {
        {QStringLiteral("folder"), QStringLiteral("Save Project"), QStringLiteral(".vtq"),
         QStringLiteral("Your full Zentra work on this computer: data, roles, analyses, staged findings. Use File → Save "
                        "Project when you want to come back and keep analyzing.")},
        {QStringLiteral("ipad.and.arrow.forward"), QStringLiteral("Export to Tablet"), QStringLiteral(".zpk"),
         QStringLiteral("A presentation packet for Podium Studio on your tablet: findings, charts, diagrams, reliability, "
                        "plain language. Use this when analysis is done and you want to review or present on a tablet.")},
        {QStringLiteral("doc.text"), QStringLiteral("Save report draft / PDF / Word"),
         QStringLiteral("PDF, Word, or .zentrareport"),
         QStringLiteral("Your assembled Findings document for printing, editing in Word, or reopening on this computer. "
                        "This is not the tablet packet and does not replace Save Project.")},
    };
    m.showsDataCard = columnCount > 0;
    m.dataCardTitle = QStringLiteral("Data and project");
    m.dataCardTag = QStringLiteral("CSV · .vtq");
    m.dataCardNote = QStringLiteral("The CSV holds the current dataset only. The project keeps everything, including "
                                    "the staged findings and the edited report.");
    m.csvButton = QStringLiteral("Export data (.csv)…");
    m.projectButton = QStringLiteral("Save Project…");
    // Either source is enough: 0 columns with 2 staged findings hides the data card but shows this
    // one.
    m.showsTabletCard = columnCount > 0 || stagedCount > 0;
    m.tabletCardTitle = QStringLiteral("Export to Tablet");
    m.tabletCardTag = QStringLiteral("Podium Studio on your tablet");
    m.tabletButton = QStringLiteral("Export to Tablet…");
    m.tabletNote = QStringLiteral("Creates a .zpk presentation packet. Does not require an assembled report; staged "
                                  "findings are enough. Copy it to your tablet and open it in Veritrace Podium Studio. "
                                  "The packet holds up to 24 rows of the data.");
    // The order of the tests matters: with a document and 3 staged findings the first two
    // conditions both hold, and the export buttons must win. Fields belonging to the branches not
    // taken keep their defaults, so read reportBlock before using them.
    if (documentExists) {
        m.reportBlock = ExportReportBlock::exportDocument;
        m.blockTitle = QStringLiteral("Export report document");
        m.blockTag = QStringLiteral("PDF · Word · RTF");
        // False asks for the button form of the labels, without the ellipsis that menu entries
        // carry.
        m.documentButtons = FindingsPresenter::exportChoices(false);
        m.documentNote = QStringLiteral("Print-ready PDF and editable Word/RTF from your assembled Findings document. "
                                        "Each format opens a save dialog so you pick the name and folder.");
    } else if (stagedCount > 0) {
        m.reportBlock = ExportReportBlock::assembleFirst;
        m.blockTitle = QStringLiteral("Report document");
        m.blockTag = QStringLiteral("Optional");
        m.blockLineTitle = QStringLiteral("Assemble the report to export PDF or Word");
        m.blockLineDetail = QStringLiteral("Your staged findings are already included in the tablet packet above. "
                                           "Assemble report only if you also want a printable PDF or Word document.");
        m.blockButton = QStringLiteral("Open Findings");
        // Label and target are set as a pair; changing one alone would make the button open a
        // screen its text does not name.
        m.blockButtonTarget = StudioScreen::findings;
    } else if (columnCount == 0) {
        // Reached only with no document and nothing staged. With 5 columns instead of 0 this test
        // fails as well, and reportBlock stays at none: the guide, the data card and the tablet
        // card are then the whole screen.
        m.reportBlock = ExportReportBlock::nothingYet;
        m.blockTitle = QStringLiteral("Nothing to export yet");
        m.blockTag = QStringLiteral("Report");
        m.blockLineTitle = QStringLiteral("Import data or stage a finding");
        m.blockLineDetail = QStringLiteral("Run an analysis and click Add to report, or import a dataset. Then export "
                                           "a presentation packet for your tablet.");
        m.blockButton = QStringLiteral("Get started");
        m.blockButtonTarget = StudioScreen::overview;
    }
    return m;
}

}  // namespace zentra::ExportPresenter
