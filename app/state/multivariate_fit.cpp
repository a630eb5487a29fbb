/*
 * Turns one set of test choices into a result by fetching the chosen columns from the data set and
 * handing them to the engine for that test. Each case first checks that it has enough to work on;
 * if not, it leaves the switch, and the fit comes back with its key but no result. The key is
 * stored before any check, so even an empty fit can be matched to the choices it came from.
 */
#include "app/state/multivariate_fit.h"

#include <span>

namespace zentra::MultivariateFits {

namespace {

struct MvColumns {
    std::vector<std::vector<std::optional<double>>> columns;
    std::vector<std::string> names;
};

// Both lists grow in the order of `names`, so index i is the same variable in each.
MvColumns mvNumericColumns(const ImportedDataset& data, const QStringList& names) {
    MvColumns out;
    for (const QString& name : names) {
        out.names.push_back(name.toStdString());
        out.columns.push_back(data.numericValues(out.names.back()));
    }
    return out;
}

}  // namespace

MvFit compute(const MvFitKey& key, const ImportedDataset& data) {
    MvFit fit;
    fit.key = key;
    switch (key.test) {
    case MVTest::manova: {
        if (key.first.size() < 2 || key.group.isEmpty()) break;
        const MvColumns outcomes = mvNumericColumns(data, key.first);
        const std::vector<std::string> groups = data.values(key.group.toStdString());
        // The span only views the strings, so `groups` is a named local that outlives the call.
        fit.manova = MultivariateANOVA::test(outcomes.columns, outcomes.names, std::span<const std::string>(groups),
                                             key.group.toStdString());
        break;
    }
    case MVTest::discriminant: {
        if (key.first.isEmpty() || key.group.isEmpty()) break;
        const MvColumns predictors = mvNumericColumns(data, key.first);
        fit.discriminant = DiscriminantAnalysis::analyze(predictors.columns, predictors.names, data.values(key.group.toStdString()));
        break;
    }
    case MVTest::canonical: {
        if (key.first.isEmpty() || key.second.isEmpty()) break;
        const MvColumns x = mvNumericColumns(data, key.first);
        const MvColumns y = mvNumericColumns(data, key.second);
        fit.canonical = CanonicalCorrelation::analyze(x.columns, x.names, y.columns, y.names);
        break;
    }
    }
    return fit;
}

std::int64_t columnsRead(const MvFitKey& key) {
    // Three outcomes and a group factor give 3 + 0 + 1 = 4.
    return static_cast<std::int64_t>(key.first.size() + key.second.size()) + (key.group.isEmpty() ? 0 : 1);
}

}  // namespace zentra::MultivariateFits
