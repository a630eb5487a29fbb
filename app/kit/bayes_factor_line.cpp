/*
 * Turns a Bayes factor into a title and a detail sentence, then wraps them in an evidence line.
 * The text is composed in a function of its own, so it can be had without creating a widget.
 */
#include "app/kit/bayes_factor_line.h"

#include "app/kit/cards.h"
#include "app/kit/formatters.h"
#include "app/kit/palette.h"

#include <cmath>

namespace zentra {

BayesFactorLineText bayesFactorLineText(const BayesFactorValue& value, const QString& alternative,
                                        const QString& null, const QString& priorNote) {
    BayesFactorLineText text;
    text.title = QStringLiteral("Bayes factor ") + bayesFactorText(value.bf10, value.logBF10);
    QString phrase = bayesEvidencePhrase(value.bf10, alternative, null);
    // The phrase is capitalised because it opens the sentence; the guard avoids indexing into an
    // empty string.
    if (!phrase.isEmpty()) phrase[0] = phrase[0].toUpper();
    // The full stops are added here, so priorNote should come without one.
    text.detail = phrase + QStringLiteral(". ") + priorNote + QStringLiteral(".");
    return text;
}

QWidget* makeBayesFactorLine(const BayesFactorValue& value, const QString& alternative, const QString& null,
                             const QString& priorNote, QWidget* parent) {
    const auto text = bayesFactorLineText(value, alternative, null, priorNote);
    auto* line = new EvidenceLine(QStringLiteral("scalemass"), text.title, text.detail,
                                  fixedColor(Palette::veritraceBlue()), std::nullopt, parent);
    line->setObjectName(QStringLiteral("bayesFactorLine"));
    return line;
}

}  // namespace zentra
