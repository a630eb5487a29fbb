// The multivariate tests screen's choices, its default filler and its run: results kept by their
// choices and data revision, large data computed off the GUI thread.

#include "app/state/studio_state.h"

#include "app/state/multivariate_fit.h"

#include <memory>

namespace zentra {

namespace {

QString mvRunLabel(MVTest test) {
    switch (test) {
    case MVTest::discriminant: return QStringLiteral("Running the discriminant analysis…");
    case MVTest::canonical: return QStringLiteral("Running the canonical correlation…");
    case MVTest::manova: break;
    }
    return QStringLiteral("Running the MANOVA…");
}

}  // namespace

std::vector<DataVariable> StudioState::mvVariableOptions() const {
    std::vector<DataVariable> out;
    const std::string group = mvGroup().toStdString();
    for (DataVariable& v : numericVariables()) {
        if (v.name != group) out.push_back(std::move(v));
    }
    return out;
}

void StudioState::mvSeed() {
    const AnnouncementBatch batch(*this);
    if (mvGroup().isEmpty()) {
        const auto groups = anovaGroupingVariables();
        if (!groups.empty()) mvGroup.set(QString::fromStdString(groups.front().name));
    }
    auto firstNames = [](const std::vector<DataVariable>& variables, std::size_t from, std::size_t count) {
        QSet<QString> names;
        for (std::size_t i = from; i < variables.size() && i < from + count; ++i) names.insert(QString::fromStdString(variables[i].name));
        return names;
    };
    if (mvVars().isEmpty()) mvVars.set(firstNames(mvVariableOptions(), 0, 2));
    const std::vector<DataVariable> numeric = numericVariables();
    if (mvSetX().isEmpty()) mvSetX.set(firstNames(numeric, 0, 2));
    if (mvSetY().isEmpty()) {
        QSet<QString> y = firstNames(numeric, 2, 2);
        // A set X kept from earlier choices may hold these names: the sets stay apart.
        y.subtract(mvSetX());
        mvSetY.set(y);
    }
}

void StudioState::mvInvalidate() {
    // The kept result stays: running the same choices again shows it without computing.
    mvHasRun.set(false);
}

void StudioState::mvChooseTest(MVTest test) {
    if (test == mvTest()) return;
    const AnnouncementBatch batch(*this);
    mvTest.set(test);
    mvInvalidate();
}

void StudioState::mvChooseGroup(const QString& name) {
    if (name == mvGroup()) return;
    const AnnouncementBatch batch(*this);
    mvGroup.set(name);
    // The group factor cannot also be an outcome or a predictor.
    if (mvVars().contains(name)) {
        QSet<QString> vars = mvVars();
        vars.remove(name);
        mvVars.set(vars);
    }
    mvInvalidate();
}

void StudioState::mvToggle(MvList list, const QString& name) {
    const AnnouncementBatch batch(*this);
    using Names = QSet<QString> MultivariateChoices::*;
    const Names field = list == MvList::vars ? &MultivariateChoices::mvVars
                        : list == MvList::setX ? &MultivariateChoices::mvSetX
                                               : &MultivariateChoices::mvSetY;
    multivariate.edit([&](MultivariateChoices& choices) {
        QSet<QString>& names = choices.*field;
        if (names.remove(name)) return;
        names.insert(name);
        // A variable joins one canonical set at a time.
        if (list == MvList::setX) choices.mvSetY.remove(name);
        if (list == MvList::setY) choices.mvSetX.remove(name);
    });
    mvInvalidate();
}

MvFitKey StudioState::mvFitKey() const {
    // Names only: the key is worked out at every redraw, so it never reads a column.
    auto numericNames = [this](const QSet<QString>& chosen) {
        QStringList out;
        for (const DataVariable& v : numericVariables()) {
            const QString name = QString::fromStdString(v.name);
            if (chosen.contains(name)) out.append(name);
        }
        return out;
    };
    MvFitKey key;
    key.test = mvTest();
    key.dataRevision = dataRevision_;
    if (key.test == MVTest::canonical) {
        key.first = numericNames(mvSetX());
        for (const QString& name : numericNames(mvSetY())) {
            if (!key.first.contains(name)) key.second.append(name);
        }
        return key;
    }
    key.group = mvGroup();
    for (const QString& name : numericNames(mvVars())) {
        if (name != key.group) key.first.append(name);
    }
    return key;
}

const MvFit* StudioState::mvShownFit() const {
    const MvFit* fit = mvFit().get();
    if (!mvHasRun() || !fit || fit->key != mvFitKey()) return nullptr;
    return fit;
}

void StudioState::runMV() {
    // The flag and a result computed at once reach the screens as one change.
    const AnnouncementBatch batch(*this);
    mvHasRun.set(true);
    const MvFitKey key = mvFitKey();
    if (mvFit() && mvFit()->key == key) return;
    // A run in flight for other choices computes the current ones when it lands.
    if (mvFitRunning()) return;
    const ImportedDataset& data = dataset();
    if (data.rowCount() * MultivariateFits::columnsRead(key) < mvBackgroundCells) {
        mvFit.set(std::make_shared<const MvFit>(MultivariateFits::compute(key, data)));
        return;
    }
    // The work reads its own copy, which shares the cells: the window's data may change meanwhile.
    auto copy = std::make_shared<const ImportedDataset>(data.withoutImportReport());
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.screen = kMultivariateFitScreen;
    run.label = mvRunLabel(key.test);
    // The engines have no stop points: Cancel drops the result when it lands and the screen
    // goes back to "Ready to run" at once.
    run.cancellable = true;
    run.cancelled = [this] { mvHasRun.set(false); };
    startBackgroundRun(std::move(run), [this, copy, key](RunControl&) -> RunWriteBack {
        auto fit = std::make_shared<const MvFit>(MultivariateFits::compute(key, *copy));
        return [this, fit] {
            mvFit.set(fit);
            // The choices moved on while it ran, and a Run asked for the new ones: compute those.
            if (mvHasRun() && mvFitKey() != fit->key) runMV();
        };
    });
}

}  // namespace zentra
