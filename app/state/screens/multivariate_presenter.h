#pragma once

// The multivariate tests screen (MANOVA, discriminant analysis, canonical correlation) and its
// setup panel as view data: the method choice, the state block (the two-variable warning,
// "Ready to run", the running card, a test's "Check setup" card or its results), the report
// findings and the panel's picker, variable lists and Run button. QtCore only.

#include "app/state/multivariate_fit.h"
#include "app/state/screens/fit_result_page.h"
#include "app/state/setup_choices.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentra {

class StudioState;

struct MultivariateSnapshot {
    bool hasColumns = false;
    std::int64_t numericCount = 0;
    MVTest test = MVTest::manova;
    bool hasRun = false;
    // The kept result of the current choices, once a Run asked for it.
    std::optional<MvFit> fit;
    bool running = false;
    QString computingLabel;
    QString group;  // the group factor as currently chosen (the discriminant finding's title)
};

struct MultivariatePage {
    FitResultPage page;
    // The "Choose a method" card: one segment per test, the current one chosen.
    QStringList methods;
    int methodIndex = 0;
    QString methodNote;
    bool operator==(const MultivariatePage&) const = default;
};

struct MultivariateSetupModel {
    QString title;
    // MANOVA and discriminant analysis: the group factor's caption, candidates and choice
    // (-1 when the chosen name is not offered, e.g. empty).
    bool showsGroup = false;
    QStringList groupChoices;
    int groupIndex = -1;
    struct Row {
        QString name;
        bool checked = false;
        bool operator==(const Row&) const = default;
    };
    struct List {
        QString caption;
        QString key;  // "vars", "setX" or "setY": names the list's rows for tests
        std::vector<Row> rows;
        bool operator==(const List&) const = default;
    };
    std::vector<List> lists;
    QString runLabel;
    bool operator==(const MultivariateSetupModel&) const = default;
};

namespace MultivariatePresenter {

// The test's title (its segment, header title, setup title and Run label) and header subtitle.
QString title(MVTest test);
QString subtitle(MVTest test);
// The test whose title is exactly the text; nothing for any other text.
std::optional<MVTest> testFromTitle(const QString& text);

// The warning texts of the "Check setup" card.
inline const QString needTwoNumeric = QStringLiteral("Need at least two numeric variables. Confirm them in Variable Roles.");
inline const QString manovaNeeds =
    QStringLiteral("MANOVA needs 2+ numeric outcomes, a grouping factor with 2+ groups, and enough complete cases.");
inline const QString manovaBlocked = QStringLiteral("MANOVA could not be computed on this selection.");
inline const QString discriminantNeeds = QStringLiteral(
    "Discriminant analysis needs a grouping factor (2+ groups), 1+ numeric predictors, and enough complete cases.");
inline const QString canonicalNeeds =
    QStringLiteral("Canonical correlation needs variables in both sets and enough complete cases (n > pX + pY + 1).");

MultivariateSnapshot snapshot(const StudioState& state);
MultivariatePage present(const MultivariateSnapshot& snapshot);

// The findings of the three results.
ReportItem manovaReport(const MANOVAResult& result);
ReportItem discriminantReport(const DiscriminantResult& result, const QString& group);
ReportItem canonicalReport(const CanonicalCorrelationResult& result);

MultivariateSetupModel presentSetup(const StudioState& state);

}  // namespace MultivariatePresenter

}  // namespace zentra
