#pragma once

// The correlation family screen and its setup panel, worked out from the window's choices: the
// pair's coefficient rows, its Bayes factor and scatter points, the matrix chips and the
// descriptives-and-correlations finding. QtCore only.

#include "app/report/report_item.h"
#include "core/compare/bayes_factors.h"
#include "core/describe/correlation_analysis.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentra {

class ImportedDataset;

// One coefficient row: the label, r with three decimals, "p " and the p text, "n = " and n; the
// three value texts read "--" without a result.
struct CorrelationRowText {
    QString label;
    QString coefficient;
    QString p;
    QString n;
    bool operator==(const CorrelationRowText&) const = default;
};

CorrelationRowText correlationRowText(const QString& label, const std::optional<CorrelationResult>& result);

// "strong" (|r| at least .50), "moderate" (.30), "weak" (.10), else "negligible".
QString correlationStrength(double r);
// r with two decimals, the leading zero dropped (.45, -.12); 1.00 and -1.00 stay whole.
QString correlationRText(double r);

// The APA descriptives-and-correlations finding of the variables in the order given, or nothing
// for fewer than two. Its id and title follow the variables, so staging a second matrix of the
// same size adds it beside the first rather than replacing it.
std::optional<ReportItem> correlationMatrixItem(const ImportedDataset& dataset, const QStringList& names);

enum class CorrelationStage { needFields, readyPrompt, sameField, result };

struct CorrelationChip {
    QString name;
    bool ticked = false;
    bool operator==(const CorrelationChip&) const = default;
};

struct CorrelationScreenModel {
    CorrelationStage stage = CorrelationStage::needFields;
    // The pair (result stage).
    QString pairTitle;
    std::vector<CorrelationRowText> rows;
    std::optional<BayesFactors::Result> bayesFactor;
    std::vector<double> scatterX;  // missing entries as NaN
    std::vector<double> scatterY;
    QString xLabel;
    QString yLabel;
    std::optional<ReportItem> pairItem;
    // The matrix card (two or more numeric variables).
    bool showMatrix = false;
    std::vector<CorrelationChip> chips;
    std::optional<ReportItem> matrixItem;  // nothing: "Pick two or more"
};

CorrelationScreenModel presentCorrelationScreen(const ImportedDataset& dataset, const QStringList& numericNames,
                                                const QString& x, const QString& y, const QString& control,
                                                const QSet<QString>& matrixVars);

struct CorrelationSetupModel {
    bool needFields = false;
    QStringList variables;       // first and second pickers
    QStringList controlOptions;  // after "None"
};

CorrelationSetupModel presentCorrelationSetup(const QStringList& numericNames, const QString& x, const QString& y);

}  // namespace zentra
