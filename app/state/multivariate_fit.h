#pragma once

// What the multivariate tests screen computes for one set of choices, kept by the window state
// so a redraw, a trip to another screen or a second Run on unchanged choices only formats it
// again. Computing reads nothing but the data set it is given, so it runs as well on a worker's
// copy as on the window's data.

#include "app/state/setup_choices.h"
#include "core/compare/manova.h"
#include "core/latent/canonical_correlation.h"
#include "core/latent/discriminant_analysis.h"
#include "core/model/imported_dataset.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zentra {

// The choices a result depends on. MANOVA and discriminant analysis: the group factor and, in
// `first`, the outcomes or predictors in data set order (never the group factor itself).
// Canonical correlation: set X in `first` and set Y in `second`, in data set order and without
// a variable of set X. `dataRevision` counts every change of the data.
struct MvFitKey {
    MVTest test = MVTest::manova;
    QString group;
    QStringList first;
    QStringList second;
    std::uint64_t dataRevision = 0;
    bool operator==(const MvFitKey&) const = default;
};

// The result of the key's test; the other two stay empty. All three empty: the choices were too
// few for the test, or the engine found nothing to compute.
struct MvFit {
    MvFitKey key;
    std::optional<MANOVAResult> manova;
    std::optional<DiscriminantResult> discriminant;
    std::optional<CanonicalCorrelationResult> canonical;
    bool operator==(const MvFit&) const = default;
};

namespace MultivariateFits {

// The result for `key` on `data` (the key's data revision is not checked). The engine is called
// only when the choices suffice: two outcomes and a group factor (MANOVA), one predictor and a
// group factor (discriminant analysis), one variable in each set (canonical correlation).
MvFit compute(const MvFitKey& key, const ImportedDataset& data);

// The columns a fit reads: what decides whether it runs in the background.
std::int64_t columnsRead(const MvFitKey& key);

}  // namespace MultivariateFits

}  // namespace zentra
