// The measurement-invariance and latent class screens' choices and their background fits:
// the invariance ladder, latent profiles and classes, the 2–6 class sweep and the factor mixture.

#include "app/state/studio_state.h"
#include "core/latent/factor_mixture_model.h"
#include "core/latent/latent_class_analysis.h"
#include "core/latent/measurement_invariance.h"

#include "core/model/missing_value.h"

#include <algorithm>
#include <memory>

namespace zentra {

namespace {

using LatentNumericColumns = std::vector<std::vector<std::optional<double>>>;
using LatentTextColumns = std::vector<std::vector<std::optional<std::string>>>;

// Gathers the names into a set so that callers can test membership cheaply. The set has no order
// of its own; latentHeadersIn brings column order back where a fit needs it.
QSet<QString> latentNumericNames(const std::vector<DataVariable>& variables) {
    QSet<QString> names;
    for (const DataVariable& v : variables) names.insert(QString::fromStdString(v.name));
    return names;
}

// The data set's headers that are in `chosen`, in column order.
QStringList latentHeadersIn(const ImportedDataset& data, const QSet<QString>& chosen) {
    // The walk goes over the headers, not over the set, because a QSet iterates in no fixed order
    // and the indicators must line up the same way from run to run. A chosen name that is no
    // longer a header drops out without notice.
    QStringList items;
    for (const std::string& header : data.headers) {
        const QString name = QString::fromStdString(header);
        if (chosen.contains(name)) items << name;
    }
    return items;
}

// Both ends count: 2 and 8 distinct values pass, 1 and 9 do not. The test only guides the default
// in invSeed; a group that is already set is not measured against it.
bool latentGroupSized(const DataVariable& v) { return v.uniqueCount >= 2 && v.uniqueCount <= 8; }

std::vector<std::string> latentStdNames(const QStringList& names) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(names.size()));
    for (const QString& name : names) out.push_back(name.toStdString());
    return out;
}

// A class-analysis column: the raw cells, with every cell that reads as missing taken out.
std::vector<std::optional<std::string>> latentTextColumn(const ImportedDataset& data, const std::string& name) {
    // One entry per cell, with nullopt for a missing one, so that row r means the same case in
    // each column. Skipping missing cells instead would shift the rows below them.
    std::vector<std::optional<std::string>> column;
    const std::vector<std::string> cells = data.values(name);
    column.reserve(cells.size());
    for (const std::string& cell : cells) {
        if (MissingValue::isMissing(cell)) column.emplace_back(std::nullopt);
        else column.emplace_back(cell);
    }
    return column;
}

// The same bounds appear in the clamp of lcSeed and in the loop of runLatentSweep; a change to the
// range has to reach all three.
bool latentClassCountValid(std::int64_t k) { return k >= 2 && k <= 6; }

}  // namespace

// ---- Measurement invariance ----

void StudioState::invSeed() {
    // Items that are no longer numeric columns leave the selection first; then the grouping column
    // is filled in if it is empty or gone from the data.
    const QSet<QString> numeric = latentNumericNames(numericVariables());
    QSet<QString> kept;
    for (const QString& name : invItems()) {
        if (numeric.contains(name)) kept.insert(name);
    }
    // Written only when something dropped out, so seeding an already valid selection sets nothing.
    if (kept != invItems()) invItems.set(kept);

    const ImportedDataset& data = dataset();
    const std::string group = invGroup().toStdString();
    // A group that still names a header is kept as it is, whatever its type or number of distinct
    // values.
    if (!group.empty() && std::find(data.headers.begin(), data.headers.end(), group) != data.headers.end()) return;
    QString chosen;
    // The first pass wants a non-numeric column with 2 to 8 values. With a numeric column of 3
    // values standing before a text column of 2, the text column wins.
    for (const DataVariable& v : data.variables) {
        if (latentGroupSized(v) && !numeric.contains(QString::fromStdString(v.name))) {
            chosen = QString::fromStdString(v.name);
            break;
        }
    }
    // The second pass can only find a numeric column, since a text column of fitting size would
    // have ended the first one. This is how a group can also be a numeric item, which invRunItems
    // then has to leave out.
    if (chosen.isEmpty()) {
        for (const DataVariable& v : data.variables) {
            if (latentGroupSized(v)) {
                chosen = QString::fromStdString(v.name);
                break;
            }
        }
    }
    // When neither pass finds a column, this writes an empty name over the stale one, and
    // runInvariance stops on it.
    if (chosen != invGroup()) invGroup.set(chosen);
}

QStringList StudioState::invRunItems() const {
    // Filters on reading and writes nothing back. The grouping column is taken out because it
    // cannot be an indicator of its own comparison: items a, b and c with group c leave two, which
    // is below the three that runInvariance asks for.
    const QSet<QString> numeric = latentNumericNames(numericVariables());
    QStringList items;
    for (const QString& name : latentHeadersIn(dataset(), invItems())) {
        if (numeric.contains(name) && name != invGroup()) items << name;
    }
    return items;
}

void StudioState::invInvalidate() {
    // The cancel and both writes share one batch, so the flag and the result are cleared together
    // and no old result stays beside changed choices.
    const AnnouncementBatch batch(*this);
    cancelScreenRuns(invRunScreen);
    invHasRun.set(false);
    invResult.set(std::nullopt);
}

void StudioState::runInvariance() {
    // Seeding comes first, so that the item count and the group tested below are those of the
    // present data set.
    invSeed();
    const QStringList items = invRunItems();
    // Returns before any state is written, so a refused press leaves an earlier result standing.
    if (items.size() < 3 || invGroup().isEmpty()) return;
    // One ladder at a time: a second press while one runs changes nothing.
    if (isScreenRunning(invRunScreen)) return;

    const ImportedDataset& data = dataset();
    // Held by shared pointer: copying the closure that captures it copies a pointer, not the
    // cells.
    auto indicators = std::make_shared<LatentNumericColumns>();
    for (const QString& name : items) indicators->push_back(data.numericValues(name.toStdString()));
    auto groups = std::make_shared<std::vector<std::string>>(data.values(invGroup().toStdString()));
    const std::vector<std::string> names = latentStdNames(items);
    {
        // A raised flag with an empty result is the state during the fit. An engine that returns
        // nullopt leaves the same pair behind, so these two values alone do not tell a running fit
        // from one without an answer.
        const AnnouncementBatch batch(*this);
        invHasRun.set(true);
        invResult.set(std::nullopt);
    }
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.screen = invRunScreen;
    run.label = QStringLiteral("Fitting configural, metric, and scalar models…");
    run.cancellable = true;
    // Only the flag needs lowering, because the result was already emptied before the start.
    run.cancelled = [this] { invHasRun.set(false); };
    startBackgroundRun(std::move(run), [this, indicators, groups, names](RunControl& control) -> RunWriteBack {
        auto result = std::make_shared<std::optional<MeasurementInvarianceResult>>(
            MeasurementInvariance::run(*indicators, names, *groups, control.cancelFlag()));
        // Checked after the engine returns, since a cancelled fit may have stopped early. A null
        // write-back means that nothing reaches the state.
        if (control.isCancelled()) return nullptr;
        return [this, result] { invResult.set(*result); };
    });
}

// ---- Latent profiles, classes and the factor mixture ----

LatentMixtureMode StudioState::lcMode() const {
    // Any kind other than classes reads as a profile.
    return lcKind() == LatentScreenKind::classes ? LatentMixtureMode::classAnalysis : LatentMixtureMode::profile;
}

QStringList StudioState::lcCandidates() const {
    QStringList names;
    // Profiles take numeric columns only. Class analysis takes text as well, but wants two
    // distinct values, as a constant column cannot tell classes apart.
    if (lcMode() == LatentMixtureMode::profile) {
        for (const DataVariable& v : numericVariables()) names << QString::fromStdString(v.name);
        return names;
    }
    for (const DataVariable& v : dataset().variables) {
        if (v.nonMissingCount >= 1 && v.uniqueCount >= 2) names << QString::fromStdString(v.name);
    }
    return names;
}

void StudioState::lcSeed() {
    const QStringList candidates = lcCandidates();
    const QSet<QString> valid(candidates.begin(), candidates.end());
    QSet<QString> kept;
    for (const QString& name : lcItems()) {
        if (valid.contains(name)) kept.insert(name);
    }
    // Fewer than two kept items are topped up from the first four sorted candidates. With
    // candidates a to e, a kept d gives a, b, c, d, while a kept e gives all five.
    if (kept.size() < 2) {
        // Code-point order, so upper-case names come before lower-case ones.
        QStringList sorted(valid.begin(), valid.end());
        std::sort(sorted.begin(), sorted.end());
        for (qsizetype i = 0; i < sorted.size() && i < 4; ++i) kept.insert(sorted[i]);
    }
    const AnnouncementBatch batch(*this);
    if (kept != lcItems()) lcItems.set(kept);
    // A stored 9 becomes 6 and a stored 1 becomes 2.
    const std::int64_t clamped = std::clamp<std::int64_t>(lcClassCount(), 2, 6);
    if (clamped != lcClassCount()) lcClassCount.set(clamped);
}

void StudioState::lcInvalidate() {
    const AnnouncementBatch batch(*this);
    // The single fit, the sweep and the factor mixture all run under this one screen key, so one
    // cancel covers the three, and the results of all three are cleared below.
    cancelScreenRuns(lcRunScreen);
    lcHasRun.set(false);
    lcResult.set(std::nullopt);
    lcSweepRows.set(std::nullopt);
    fmHasRun.set(false);
    fmResult.set(std::nullopt);
}

namespace {

// The indicator columns of a profile or class fit, copied on the GUI thread.
struct LatentInputs {
    LatentMixtureMode mode = LatentMixtureMode::profile;
    std::vector<std::string> names;
    // Filled in profile mode only; in class mode texts holds the cells instead. Whichever is
    // filled runs parallel to names.
    LatentNumericColumns numbers;
    LatentTextColumns texts;
};

// The single fit and the sweep both come through here with the same iteration limit, starts and
// seed, so a sweep row and a single fit with the same k and inputs rest on the same settings.
std::optional<LatentClassResult> latentFit(const LatentInputs& in, std::int64_t k,
                                           const std::shared_ptr<const std::atomic<bool>>& cancel) {
    if (in.mode == LatentMixtureMode::classAnalysis) {
        return LatentClassModel::fitClass(in.texts, in.names, k, LatentClassModel::kDefaultMaxIterations,
                                          LatentClassModel::kDefaultRandomStarts, LatentClassModel::kDefaultSeed, cancel);
    }
    return LatentClassModel::fitProfile(in.numbers, in.names, k, LatentClassModel::kDefaultMaxIterations,
                                        LatentClassModel::kDefaultRandomStarts, LatentClassModel::kDefaultSeed, cancel);
}

std::shared_ptr<LatentInputs> latentInputs(const ImportedDataset& data, const QStringList& items, LatentMixtureMode mode) {
    auto in = std::make_shared<LatentInputs>();
    in->mode = mode;
    in->names = latentStdNames(items);
    // Columns are pushed in the order of names, which keeps the two lists in step.
    for (const std::string& name : in->names) {
        if (mode == LatentMixtureMode::profile) in->numbers.push_back(data.numericValues(name));
        else in->texts.push_back(latentTextColumn(data, name));
    }
    return in;
}

}  // namespace

void StudioState::runLatentClass() {
    lcSeed();
    const QStringList items = latentHeadersIn(dataset(), lcItems());
    const std::int64_t k = lcClassCount();
    // lcSeed has just clamped the count, so the item count is the test that can fail in practice.
    if (items.size() < 2 || !latentClassCountValid(k)) return;
    // Also true while a sweep or a factor mixture runs, as they share the key.
    if (isScreenRunning(lcRunScreen)) return;
    // Read once, so that the copied columns, the engine and the label agree.
    const LatentMixtureMode mode = lcMode();
    auto in = latentInputs(dataset(), items, mode);
    {
        const AnnouncementBatch batch(*this);
        lcHasRun.set(true);
        lcResult.set(std::nullopt);
    }
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.screen = lcRunScreen;
    run.label = mode == LatentMixtureMode::profile ? QStringLiteral("Fitting latent profiles…")
                                                   : QStringLiteral("Fitting latent classes…");
    run.cancellable = true;
    run.cancelled = [this] { lcHasRun.set(false); };
    startBackgroundRun(std::move(run), [this, in, k](RunControl& control) -> RunWriteBack {
        auto result = std::make_shared<std::optional<LatentClassResult>>(latentFit(*in, k, control.cancelFlag()));
        if (control.isCancelled()) return nullptr;
        return [this, result] { lcResult.set(*result); };
    });
}

void StudioState::runFactorMixture() {
    // lcSeed is not called here. The selection may hold text columns from class mode, so they are
    // filtered out without changing it, and the range test on k below does real work.
    const QSet<QString> numeric = latentNumericNames(numericVariables());
    QStringList items;
    for (const QString& name : latentHeadersIn(dataset(), lcItems())) {
        if (numeric.contains(name)) items << name;
    }
    const std::int64_t k = lcClassCount();
    if (items.size() < 3 || !latentClassCountValid(k)) return;
    if (isScreenRunning(lcRunScreen)) return;

    // The engine sees neutral names (v1, v2, …): data-set names may hold blanks or symbols the
    // model syntax cannot carry. The screen shows the data-set names in their place.
    auto columns = std::make_shared<LatentNumericColumns>();
    std::vector<std::string> engineNames;
    QStringList terms;
    for (qsizetype i = 0; i < items.size(); ++i) {
        columns->push_back(dataset().numericValues(items[i].toStdString()));
        // Numbering starts at 1: three items become v1, v2 and v3, and the model reads "g =~ v1 +
        // v2 + v3".
        const QString neutral = QStringLiteral("v") + QString::number(i + 1);
        engineNames.push_back(neutral.toStdString());
        terms << neutral;
    }
    const std::string model = (QStringLiteral("g =~ ") + terms.join(QStringLiteral(" + "))).toStdString();
    {
        const AnnouncementBatch batch(*this);
        fmHasRun.set(true);
        fmResult.set(std::nullopt);
        // Kept in the order of the neutral names, so v2 stands for the second entry.
        fmDisplayNames.set(items);
    }
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.screen = lcRunScreen;
    run.label = QStringLiteral("Fitting factor mixture…");
    run.cancellable = true;
    run.cancelled = [this] { fmHasRun.set(false); };
    startBackgroundRun(std::move(run), [this, columns, engineNames, model, k](RunControl& control) -> RunWriteBack {
        auto result = std::make_shared<std::optional<FactorMixtureResult>>(FactorMixtureModel::fit(
            *columns, engineNames, model, k, FactorMixtureModel::kDefaultMaxIterations,
            FactorMixtureModel::kDefaultRandomStarts, FactorMixtureModel::kDefaultSeed, control.cancelFlag()));
        if (control.isCancelled()) return nullptr;
        return [this, result] { fmResult.set(*result); };
    });
}

void StudioState::runLatentSweep() {
    lcSeed();
    const QStringList items = latentHeadersIn(dataset(), lcItems());
    if (items.size() < 2) return;
    if (isScreenRunning(lcRunScreen)) return;
    auto in = latentInputs(dataset(), items, lcMode());
    // The sweep has no flag of its own and needs no cancel handler: a cancelled sweep simply
    // leaves the rows empty.
    lcSweepRows.set(std::nullopt);
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.screen = lcRunScreen;
    run.label = QStringLiteral("Comparing 2–6 classes…");
    run.cancellable = true;
    startBackgroundRun(std::move(run), [this, in](RunControl& control) -> RunWriteBack {
        auto rows = std::make_shared<std::vector<LatentSweepRow>>();
        for (std::int64_t k = 2; k <= 6; ++k) {
            // Progress counts finished fits out of five: 0 at k = 2, 0.2 at k = 3, 0.8 at k = 6,
            // and 1 after the loop.
            control.setProgress(static_cast<double>(k - 2) / 5.0);
            const std::optional<LatentClassResult> fit = latentFit(*in, k, control.cancelFlag());
            // Cancelling drops the rows gathered so far too, so a partial comparison is not shown.
            if (control.isCancelled()) return nullptr;
            // A class count without a fit is left out, so there may be fewer than five rows; each
            // carries its own k.
            if (!fit) continue;
            rows->push_back({k, fit->logLikelihood, fit->aic, fit->bic, fit->entropy, fit->converged});
        }
        control.setProgress(1.0);
        // If no count could be fitted, this sets an empty list, which differs from the nullopt of
        // a sweep that has not finished.
        return [this, rows] { lcSweepRows.set(*rows); };
    });
}

}  // namespace zentra
