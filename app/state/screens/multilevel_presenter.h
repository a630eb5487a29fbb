#pragma once

// The multilevel screen and its setup panel as view data: the results page (waiting, running,
// failed, linear and generalised results, ordinal results) with the findings for the report;
// the panel's sections, its structure caption and run gate; and the reactions that keep the
// choices consistent after each edit of the panel.

#include "app/state/screen_choices.h"
#include "core/multilevel/ordinal_mixed_model.h"
#include "core/multilevel/multilevel_result.h"
#include "app/state/screens/fit_result_page.h"
#include "core/multilevel/multilevel_result.h"
#include "core/multilevel/ordinal_mixed_model.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentra {

class StudioState;

struct MultilevelSnapshot {
    bool hasColumns = false;
    MultilevelChoices choices;
    std::optional<MultilevelResult> result;
    std::optional<OrdinalMixedResult> ordinal;
    bool isComputing = false;
    QString computingLabel;
};

// One captioned picker of the panel: its options (variable names, or the enum's display
// names) and the chosen entry, -1 when the stored name is not among them.
struct MultilevelPicker {
    QString caption;
    QStringList options;
    int index = -1;
    bool enabled = true;

    bool operator==(const MultilevelPicker&) const = default;
};

struct MultilevelSetupModel {
    // No numeric or no grouping variable: only the "Need outcome and grouping fields" line.
    std::optional<LineText> needFields;
    MultilevelPicker structure;
    MultilevelPicker family;
    MultilevelPicker outcome;
    MultilevelPicker cluster;
    std::optional<MultilevelPicker> cluster2;  // crossed and three-level
    std::optional<MultilevelPicker> time;      // growth and autoregressive
    // The fixed-predictor rows; absent for the autoregressive structure.
    struct Predictor {
        QString name;
        bool checked = false;
        bool operator==(const Predictor&) const = default;
    };
    std::optional<std::vector<Predictor>> predictors;
    // Nested only: the random structure (false: intercept only) and, with a slope, its picker.
    std::optional<bool> randomSlope;
    std::optional<MultilevelPicker> slope;
    // The "Correlate intercept & slope" toggle: nested with a slope, and growth.
    std::optional<bool> correlate;
    // Non-Gaussian families: the note in place of the estimator and df sections.
    std::optional<QString> familyNote;
    std::optional<MultilevelPicker> estimator;  // "REML" / "ML"
    std::optional<MultilevelPicker> dfMethod;
    QString structureCaption;
    bool runEnabled = false;

    bool operator==(const MultilevelSetupModel&) const = default;
};

namespace MultilevelPresenter {

// "%.Nf" with the leading zero, "—" when not finite.
QString mlFmt(double value, int decimals);
// "—", "< .001", else "= " and three decimals without the leading zero.
QString mlP(double p);

// Display names in picker order.
QString structureName(MultilevelStructureKind structure);
QString familyName(MultilevelFamily family);
QString dfMethodName(MultilevelDFMethod method);
// The df picker's order: Wald, Satterthwaite, Kenward–Roger, containment.
const std::vector<MultilevelDFMethod>& dfPickerOrder();

// The panel's rules, evaluated as it draws.
QStringList predictorChoices(const QStringList& numericNames, const QString& outcome);
QString structureCaption(const MultilevelChoices& choices);
bool canRun(const MultilevelChoices& choices);

// The reactions to an edit of the panel: the choices after the edit, each ending not run.
// `offered` is predictorChoices of the moment.
MultilevelChoices afterStructure(MultilevelChoices choices, MultilevelStructureKind structure);
MultilevelChoices afterFamily(MultilevelChoices choices, MultilevelFamily family);
MultilevelChoices afterTime(MultilevelChoices choices, const QString& time);
MultilevelChoices afterRandomStructure(MultilevelChoices choices, bool slope, const QStringList& offered);
MultilevelChoices afterRandomSlope(MultilevelChoices choices, const QString& slope);
MultilevelChoices afterPredictorPressed(MultilevelChoices choices, const QString& name);
// Outcome, grouping, correlation, estimator and df edits change only their own field.
MultilevelChoices afterPlainEdit(MultilevelChoices choices);

MultilevelSnapshot snapshot(const StudioState& state);
FitResultPage present(const MultilevelSnapshot& snapshot);
MultilevelSetupModel presentSetup(const StudioState& state);

// The findings of each result kind; the wording comes from the choices the result was fitted with.
ReportItem reportItem(const MultilevelResult& result, const MultilevelChoices& choices);
ReportItem ordinalReportItem(const OrdinalMixedResult& result, const MultilevelChoices& choices);

}  // namespace MultilevelPresenter

}  // namespace zentra
