#pragma once

// One evidence line for a Bayes factor: the factor in compact notation, a verbal reading of its
// strength and the prior it rests on.

#include <QString>

class QWidget;

namespace zentra {

// The factor as the engine reports it: BF10, its natural logarithm, and the prior scale.
struct BayesFactorValue {
    double bf10 = 0;
    double logBF10 = 0;
    double rscale = 0;
};

struct BayesFactorLineText {
    QString title;
    QString detail;
};

// "Bayes factor BF10 = 3.20" and "Moderate evidence for <alternative>. <priorNote>.".
BayesFactorLineText bayesFactorLineText(const BayesFactorValue& value, const QString& alternative,
                                        const QString& null, const QString& priorNote);

// The evidence line widget (symbol "scalemass", brand blue).
QWidget* makeBayesFactorLine(const BayesFactorValue& value, const QString& alternative, const QString& null,
                             const QString& priorNote, QWidget* parent = nullptr);

}  // namespace zentra
