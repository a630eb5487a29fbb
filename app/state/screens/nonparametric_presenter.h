#pragma once

// The nonparametric and categorical family screen worked out from the window's state: the test
// catalogue, the chooser, the ready card, and per test either the warning card that says what to
// fix or the result card with its tiles and finding. Also the Categorical Tests workspace
// screen's fixed cross-tab example. QtCore only.

#include "app/state/screens/evidence_screen_model.h"
#include "app/state/setup_choices.h"

#include <optional>

namespace zentra {

class StudioState;
class ImportedDataset;
struct RaoScottResult;

namespace NonparametricPresenter {

// The display title of a test ("Mann-Whitney U", …) and its one-line lede.
QString title(NPTest test);
QString lede(NPTest test);
// The test whose title is exactly the text; nothing for any other text.
std::optional<NPTest> testFromTitle(const QString& title);
QStringList titles();

// p in a sentence or tile: "--", "p < .001", else "p = .046" (one leading zero dropped).
QString pTxt(double p);
// p in a table cell: "--", "< .001", else ".046"; one "*" below .05.
QString pCell(double p);

EvidenceScreenModel present(const StudioState& state);
// The Rao-Scott card above the chi-square result while survey weights apply: the kept result, a
// computing card, or one line saying the weighted test cannot be computed; nothing otherwise.
std::optional<EvidenceCard> raoScottCard(const StudioState& state);
// The card of one Rao-Scott result of the row and column fields under the named weight. It is
// "design-based" only for a linearised or replicate variance; a blocked result stages nothing.
EvidenceCard raoScottResult(const RaoScottResult& result, const QString& row, const QString& column, const QString& weight);
// The result part alone (a warning card or a result card) of the current test.
EvidenceCard resultCard(const StudioState& state);

// The categories of a goodness-of-fit field: blank cells and missing-value markers left out, the
// rest counted by their exact text and ordered by character code.
std::vector<std::pair<QString, std::int64_t>> goodnessCounts(const ImportedDataset& data, const QString& variable);

}  // namespace NonparametricPresenter

namespace CategoricalTestsPresenter {

EvidenceScreenModel present(const ImportedDataset& data);
// Cramér's V or a p text without the zero before the point (0.31 → .31, -0.31 → -.31).
QString withoutLeadingZero(const QString& text);

}  // namespace CategoricalTestsPresenter
}  // namespace zentra
