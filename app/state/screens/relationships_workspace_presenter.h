#pragma once

// The Relationships workspace screen: a live multiple linear regression built from one outcome
// and ticked predictors, and a card correlating two fields. Everything is worked out from the
// data and the screen's own fields (which live on the screen, not in the window state). QtCore
// only.

#include "app/state/screens/correlation_presenter.h"
#include "app/state/screens/screen_blocks.h"
#include "core/regression/regression_tests.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentra {

class ImportedDataset;

// The screen's own choices.
struct RelationshipsFields {
    QString outcomeName;
    QSet<QString> predictorNames;
    QString corrXName;
    QString corrYName;
    QString controlName;  // empty: no control
    bool operator==(const RelationshipsFields&) const = default;
};

// Fills empty fields: the last numeric variable as outcome with the first other one ticked, the
// first two distinct names as the correlation pair. Fewer than two numeric variables: nothing.
void seedRelationshipsFields(RelationshipsFields& fields, const QStringList& numericNames);

// "--" when not finite, else fixed decimals with the leading zero.
QString relationshipsFmt(double value, int decimals);
// "< .001" or three decimals with the leading zero, then "***", "**" or "*" strictly below .001,
// .01 and .05: the same threshold the words use, so p = .050 carries no star and is not called
// significant.
QString starredP(double p);

struct RelationshipsPill {
    QString text;
    LineTint tint = LineTint::brand;
    QString symbol;
    bool operator==(const RelationshipsPill&) const = default;
};

struct RelationshipsScreenModel {
    bool needFields = false;  // fewer than two numeric variables
    QStringList outcomes;
    std::vector<CorrelationChip> predictorRows;  // the predictor choices with their ticks
    std::vector<RelationshipsPill> pills;
    // The regression area.
    enum class Area { none, blocked, result, addPredictor } area = Area::none;
    std::vector<TileText> tiles;
    QStringList coefficientHeaders;
    QList<QStringList> coefficientRows;
    QString readinessTag;
    std::vector<LineText> readinessLines;
    std::vector<LineText> reportLines;
    // The correlation card.
    bool sameField = false;
    std::vector<CorrelationRowText> correlationRows;  // Method, Coefficient, p, n
    std::optional<BayesFactors::Result> bayesFactor;
    std::vector<double> scatterX;
    std::vector<double> scatterY;
    QStringList controlOptions;  // after "None"
};

QString relationshipsModelSentence(const MultipleRegressionResult& result);

RelationshipsScreenModel presentRelationships(const ImportedDataset& dataset, const QStringList& numericNames,
                                              const RelationshipsFields& fields);

}  // namespace zentra
