#pragma once

// What the setup panels of the reliability, nonparametric and group-patterns screens show,
// worked out from the window's state: captions, choice lists, labels and the bound field of each
// control. The panels draw it and write the choices back. QtCore only.

#include "app/state/setup_choices.h"
#include "core/model/uuid.h"

#include <QString>
#include <QSet>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentra {

class StudioState;

namespace ReliabilitySetupPresenter {

struct ItemRow {
    QString name;
    Uuid id;
    bool included = false;
    bool flagged = false;  // in the unreliable set: orange name and warning icon
    bool showReverse = false;  // included and with a complete scale range
    bool reversed = false;
    bool operator==(const ItemRow&) const = default;
};

struct Model {
    std::vector<ItemRow> rows;  // every candidate, in column order
    QString countText;          // "6 selected"
    std::optional<QString> flagButton;  // when some candidate is excluded
    bool canCreateScore = false;
    bool operator==(const Model&) const = default;
};

Model present(const StudioState& state);
// "Flag removed item as unreliable" for one, "Flag N removed items as unreliable" otherwise.
QString flagButtonLabel(qsizetype excluded);
// The whole-number part of value × 100 and "%" (0.6499 → "64%").
QString percentLabel(double value);
// A creation message reports success when it contains the word "added".
bool messageIsSuccess(const QString& message);

}  // namespace ReliabilitySetupPresenter

namespace NonparametricSetupPresenter {

enum class Field { outcome, group, g1, g2, before, after, rowCat, colCat, gofVar, friedmanItems };

struct Control {
    QString caption;
    Field field = Field::outcome;
    QStringList options;    // names (or categories) offered
    QStringList labels;     // what each entry shows (categories: "Female (n=52)")
    QString value;          // the bound text (not for the Friedman checks)
    QSet<QString> checked;  // the Friedman checks
    bool reseed = false;    // a change re-seeds the dependent choices
    QString note;           // secondary note under the control
    bool operator==(const Control&) const = default;
};

struct Model {
    QString title;  // the test's title
    std::vector<Control> controls;
    QString runLabel;  // "Run Kruskal-Wallis"
    bool operator==(const Model&) const = default;
};

Model present(const StudioState& state);
QString valueOf(const StudioState& state, Field field);
// Writes a choice and lowers the has-run flag; re-seeds when the control asks for it.
void choose(StudioState& state, Field field, const QString& value, bool reseed);
void setFriedmanItem(StudioState& state, const QString& name, bool on);
// Seeds the empty or stale choices; lowers the has-run flag when a choice of the current test
// changed.
void seedOnShow(StudioState& state);

}  // namespace NonparametricSetupPresenter
}  // namespace zentra
