// The compare-means screen's results, kept by their choices and computed off the GUI thread
// when the data are large, and the setup's assumption check.

#include "app/state/studio_state.h"

#include "app/state/compare_means_fit.h"
#include "core/regression/assumption_audit.h"

#include <algorithm>
#include <memory>

namespace zentra {

namespace {

// Decides whether the chosen compare-means test should be computed, computes it at once or in a
// background run, and publishes the result with the key it was made for. cmFitKey packs the test,
// data revision and column names into one comparable value, against which cmRefreshFit and
// cmShownFit measure the stored fit. cmRefreshFit does nothing when that fit is current or a run
// is under way, and a run that lands with an outdated key calls it again. cmCheckAssumptions takes
// the same two routes for its findings and compares the choices itself on landing.
const QString kCompareAssumptionsScreen = QStringLiteral("compareMeansAssumptions");

QString cmRunLabel(InferentialTest test) {
    switch (test) {
        case InferentialTest::pairedT: return QStringLiteral("Running the paired t-test…");
        case InferentialTest::anova: return QStringLiteral("Comparing the groups…");
        case InferentialTest::ancova: return QStringLiteral("Fitting the ANCOVA…");
        default: return QStringLiteral("Running the t-test…");
    }
}

}  // namespace

// Gives no key while the choices are incomplete: an empty name, no covariate left for ANCOVA, or a
// test not listed here. The data revision is part of the key, so a fit made under an earlier
// revision does not match even when the names are the same.
std::optional<CmFitKey> StudioState::cmFitKey() const {
    CmFitKey key;
    key.test = cmTest();
    key.dataRevision = dataRevision_;
    switch (key.test) {
        case InferentialTest::tTest:
            key.names = {cmOutcome(), cmGrouping(), cmGroup1(), cmGroup2()};
            key.student = cmTestType() == TTestType::student;
            break;
        case InferentialTest::pairedT: key.names = {cmPairBefore(), cmPairAfter()}; break;
        case InferentialTest::anova: key.names = {selectedANOVAOutcomeName(), selectedANOVAGroupName()}; break;
        case InferentialTest::ancova: {
            QStringList covariates;
            for (const QString& name : cmAncovaCovariates()) {
                if (name != cmAncovaOutcome()) covariates.append(name);
            }
            if (covariates.isEmpty()) return std::nullopt;
            // Sorted so that equal sets give equal keys: covariates B and A become outcome, group,
            // A, B whichever the set yields first.
            std::sort(covariates.begin(), covariates.end());
            key.names = QStringList{cmAncovaOutcome(), cmAncovaGroup()} + covariates;
            break;
        }
        default: return std::nullopt;
    }
    if (std::any_of(key.names.begin(), key.names.end(), [](const QString& name) { return name.isEmpty(); })) return std::nullopt;
    return key;
}

bool StudioState::cmFitWanted() const {
    const InferentialTest test = cmTest();
    // One-way ANOVA follows its choices directly; the other tests wait until cmHasRun is set.
    if (test != InferentialTest::anova && !cmHasRun()) return false;
    // The cards ask for two different groups or columns before anything is computed.
    if (test == InferentialTest::tTest && cmGroup1() == cmGroup2()) return false;
    if (test == InferentialTest::pairedT && cmPairBefore() == cmPairAfter()) return false;
    return cmFitKey().has_value();
}

const CmFit* StudioState::cmShownFit() const {
    const CmFit* fit = cmFit().get();
    if (!fit || fit->key.test != cmTest()) return nullptr;
    // During a run the earlier fit of the same test stays on show although its key may be out of
    // date. The pointer belongs to cmFit and must not be kept past the next write to it.
    if (fit->key == cmFitKey() || cmFitRunning()) return fit;
    return nullptr;
}

void StudioState::cmRefreshFit() {
    if (!cmFitWanted()) return;
    // cmFitWanted has just found a key, so it can be dereferenced from here on.
    const auto key = cmFitKey();
    if (cmFit() && cmFit()->key == *key) return;
    // A run in flight for other choices computes the current ones when it lands.
    if (cmFitRunning()) return;

    const ImportedDataset& data = dataset();
    // Work is measured in cells: 10,000 rows with 4 columns read make 40,000. Below
    // cmBackgroundCells the fit is computed and published within this call.
    if (data.rowCount() * CompareMeansFits::columnsRead(*key) < cmBackgroundCells) {
        cmFit.set(std::make_shared<const CmFit>(CompareMeansFits::compute(*key, data)));
        return;
    }
    // The work reads its own copy, which shares the cells: the window's data may change meanwhile.
    auto copy = std::make_shared<const ImportedDataset>(data.withoutImportReport());
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.screen = kCompareFitScreen;
    run.label = cmRunLabel(key->test);
    run.cancellable = true;
    // Captured by value, since the cancel handler and the run are called after this function has
    // returned and the choices may have changed.
    const CmFitKey wanted = *key;
    run.cancelled = [this, wanted] {
        // The stored marker carries the wanted key, so the key comparison at the start of
        // cmRefreshFit returns early for it.
        if (wanted.test == InferentialTest::anova) {
            // The one-way result follows the choices without a run button: remember the cancelled
            // choices so a redraw does not start them again; another choice computes anew.
            cmFit.set(std::make_shared<const CmFit>(CmFit{wanted, CmOneWayFit{}, true}));
        } else {
            // Back to the set-up card; Run asks again.
            cmHasRun.set(false);
        }
    };
    // The outer function reads only the copy and the captured key. Whatever touches the published
    // fields is left to the write-back it returns.
    startBackgroundRun(std::move(run), [this, copy, wanted](RunControl&) -> RunWriteBack {
        auto fit = std::make_shared<const CmFit>(CompareMeansFits::compute(wanted, *copy));
        return [this, fit] {
            if (cmFitKey() == fit->key) {
                cmFit.set(fit);
                return;
            }
            // The choices or the data moved on while it ran: the result is dropped unseen.
            cmRefreshFit();
        };
    });
}

void StudioState::cmSetAssumptionFindings(std::vector<AssumptionFinding> findings) {
    const AnnouncementBatch batch(*this);
    // Worked out before the findings are moved away below. An empty list counts as all passed and
    // leaves the panel collapsed.
    const bool anyNotPass = std::any_of(findings.begin(), findings.end(),
                                        [](const AssumptionFinding& finding) { return finding.severity != AssumptionSeverity::pass; });
    cmAssumptionFindings.set(std::move(findings));
    cmAssumptionsExpanded.set(anyNotPass);
}

void StudioState::cmCheckAssumptions() {
    const InferentialTest test = cmTest();
    QStringList choices;
    // The audit takes its data set as an argument and holds the choices by value, so one closure
    // serves both the live data and the background copy.
    std::function<std::vector<AssumptionFinding>(const ImportedDataset&)> audit;
    switch (test) {
        case InferentialTest::tTest:
            choices = {cmOutcome(), cmGrouping(), cmGroup1(), cmGroup2()};
            audit = [choices](const ImportedDataset& source) {
                const std::string outcome = choices[0].toStdString();
                const std::string grouping = choices[1].toStdString();
                std::vector<NamedNumericGroup> groups;
                for (const QString& label : {choices[2], choices[3]}) {
                    groups.push_back({label.toStdString(),
                                      CompareMeansFits::groupValues(source, outcome, grouping, label.toStdString())});
                }
                return AssumptionAudit::groupComparisonAudit(groups);
            };
            break;
        case InferentialTest::pairedT:
            choices = {cmPairBefore(), cmPairAfter()};
            audit = [choices](const ImportedDataset& source) {
                const auto pairs = CompareMeansFits::pairedValues(source, choices[0].toStdString(), choices[1].toStdString());
                std::vector<double> differences(pairs.before.size());
                // Before minus after: 12 then 9 gives 3. The loop relies on pairedValues returning
                // two lists of equal length.
                for (std::size_t i = 0; i < differences.size(); ++i) differences[i] = pairs.before[i] - pairs.after[i];
                return AssumptionAudit::pairedAudit(differences);
            };
            break;
        case InferentialTest::anova:
            choices = {selectedANOVAOutcomeName(), selectedANOVAGroupName()};
            audit = [choices](const ImportedDataset& source) {
                return AssumptionAudit::groupComparisonAudit(
                    CompareMeansFits::oneWayGroups(source, choices[0].toStdString(), choices[1].toStdString()));
            };
            break;
        default: return;  // the ANCOVA form has no assumption check
    }
    const ImportedDataset& data = dataset();
    // Each audit above reads two columns, either an outcome with its grouping or the two paired
    // ones, hence rows times two.
    if (data.rowCount() * 2 < cmBackgroundCells) {
        cmSetAssumptionFindings(audit(data));
        return;
    }
    auto copy = std::make_shared<const ImportedDataset>(data.withoutImportReport());
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.screen = kCompareAssumptionsScreen;
    run.label = QStringLiteral("Checking assumptions…");
    run.cancellable = true;
    const std::uint64_t revision = dataRevision_;
    startBackgroundRun(std::move(run), [this, copy, audit, test, choices, revision](RunControl&) -> RunWriteBack {
        auto findings = std::make_shared<std::vector<AssumptionFinding>>(audit(*copy));
        return [this, findings, test, choices, revision] {
            // Findings belong to the test, choices and data they were made for: a change meanwhile
            // drops them.
            const auto key = cmFitKey();
            const QStringList now = key ? key->names : QStringList();
            // The names come from cmFitKey, so each case above must list its choices in the same
            // order as cmFitKey does; otherwise background findings would be dropped every time.
            // With no key the list is empty and matches nothing.
            if (cmTest() != test || dataRevision_ != revision || now != choices) return;
            cmSetAssumptionFindings(std::move(*findings));
        };
    });
}

}  // namespace zentra
