// The data-reduction screen's results, kept by their choices and computed off the GUI thread
// when the work is large.

#include "app/state/studio_state.h"

#include "app/state/data_reduction_fit.h"

#include <memory>

namespace zentra {

namespace {

QString drRunLabel(DataReductionMethod method) {
    switch (method) {
        case DataReductionMethod::pca: return QStringLiteral("Extracting principal components…");
        case DataReductionMethod::efa: return QStringLiteral("Fitting the factor analysis…");
        case DataReductionMethod::omega: return QStringLiteral("Estimating omega…");
        case DataReductionMethod::kmeans: return QStringLiteral("Clustering with k-means…");
        case DataReductionMethod::hierarchical: return QStringLiteral("Building the cluster tree…");
    }
    return QStringLiteral("Computing…");
}

}  // namespace

QStringList StudioState::drChosen() const {
    QStringList names;
    const QSet<QString>& ticked = drItems();
    for (const DataVariable& variable : numericVariables()) {
        const QString name = QString::fromStdString(variable.name);
        if (ticked.contains(name)) names << name;
    }
    return names;
}

std::optional<DrFitKey> StudioState::drFitKey() const {
    DrFitKey key;
    key.method = drMethod();
    key.names = drChosen();
    if (key.names.size() < 2) return std::nullopt;
    key.dataRevision = dataRevision_;
    switch (key.method) {
        case DataReductionMethod::efa: key.factorCount = drFactorCount(); break;
        case DataReductionMethod::kmeans:
            key.k = drK();
            key.standardize = drStandardize();
            break;
        case DataReductionMethod::hierarchical:
            key.k = drK();
            key.standardize = drStandardize();
            key.linkage = drLinkage();
            break;
        default: break;
    }
    return key;
}

bool StudioState::drFitWanted() const { return drHasRun() && numericVariables().size() >= 2 && drFitKey().has_value(); }

const DrFit* StudioState::drShownFit() const {
    const DrFit* fit = drFit().get();
    if (!fit || fit->cancelled || !(fit->key == drFitKey())) return nullptr;
    return fit;
}

void StudioState::drEdit(const std::function<void(DataReductionChoices&)>& change) {
    DataReductionChoices next = dataReduction();
    change(next);
    next.drHasRun = false;
    DataReductionChoices now = dataReduction();
    now.drHasRun = false;
    if (next == now) return;
    dataReduction.set(next);
}

void StudioState::runDataReduction() {
    drHasRun.set(true);
    drRefreshFit();
}

void StudioState::drRefreshFit() {
    if (!drFitWanted()) return;
    const auto key = drFitKey();
    if (drFit() && drFit()->key == *key && !drFit()->cancelled) return;
    // A run in flight for other choices computes the current ones when it lands.
    if (drFitRunning()) return;

    const ImportedDataset& data = dataset();
    if (DataReductionFits::cost(*key, data.rowCount()) < drBackgroundCost) {
        drFit.set(std::make_shared<const DrFit>(DataReductionFits::compute(*key, data, nullptr, drAvailableBytes)));
        return;
    }
    // The work reads its own copy, which shares the cells: the window's data may change meanwhile.
    auto copy = std::make_shared<const ImportedDataset>(data.withoutImportReport());
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.screen = kDataReductionScreen;
    run.label = drRunLabel(key->method);
    run.cancellable = true;
    // Back to the set-up card; Run asks again.
    run.cancelled = [this] { drHasRun.set(false); };
    const DrFitKey wanted = *key;
    const auto available = drAvailableBytes;
    startBackgroundRun(std::move(run), [this, copy, wanted, available](RunControl& control) -> RunWriteBack {
        // The engines poll the run's own stop flag, so Cancel and closing the window stop them.
        const std::shared_ptr<const std::atomic<bool>> stop = control.cancelFlag();
        auto fit = std::make_shared<const DrFit>(DataReductionFits::compute(wanted, *copy, stop, available));
        if (fit->cancelled) return nullptr;
        return [this, fit] {
            if (drFitKey() == fit->key) {
                drFit.set(fit);
                return;
            }
            // The choices or the data moved on while it ran: the result is dropped unseen.
            drRefreshFit();
        };
    });
}

}  // namespace zentra
