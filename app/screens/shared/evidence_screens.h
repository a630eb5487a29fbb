#pragma once

// What the evidence screens (Scales & Reliability, Categorical Tests, Group Patterns, the
// nonparametric family) share: the result page bound to the window's state, and the link-styled
// actions of their setup panels (the panels themselves are built with the setup-form kit).

#include "app/screens/screen_registry.h"
#include "app/state/screens/evidence_screen_model.h"
#include "app/state/studio_state.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

class QLabel;
class QWidget;

namespace zentra {

class EvidenceScreenView;
class StudioState;

using EvidencePresenter = std::function<EvidenceScreenModel(const StudioState&)>;

// The result page of an evidence screen: redrawn from `present` whenever the data set or the
// screen's choices change; `shown` runs each time the page is shown.
// `records`: the change signals of the records of choices the presenter reads.
EvidenceScreenView* makeEvidenceScreen(const ScreenContext& context, const QString& name,
                                       std::initializer_list<StudioState::ChangeSignal> records, EvidencePresenter present,
                                       std::function<void()> shown = {});

// A plain text action of the panel: a link in one colour that wraps in a narrow inspector.
QLabel* linkButton(const QColor& color, QWidget* parent);
QString linkText(const QString& text);

}  // namespace zentra
