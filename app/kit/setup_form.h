#pragma once

// The setup-form kit: the pieces every inspector setup panel is made of, so the panels look and
// behave alike and a new one is a few lines.
//
//   PageScroll        a vertical page (the inspector's, a result screen's): frameless, on the
//                     window's background, never scrolling sideways; its content follows the
//                     page's width and is replaced whole, keeping the scroll position.
//                     sidewaysScroll: a table strip that scrolls sideways instead.
//   SetupForm::caption / field / note / divider
//                     a capitalised caption, a caption over its control, a secondary paragraph,
//                     a rule between sections.
//   VariablePicker    a one-of-many combo box that takes the panel's width (a long name shows
//                     shortened in its middle), is refilled without announcing it and reports
//                     only a user's pick (`chosen`).
//   SegmentedChoice   checkable segments side by side, exactly one chosen; `chosen` fires once per
//                     change a user makes.
//   RunButton         the filled run button with a ready state (the choices allow a run) and a
//                     busy state (a run is going): it takes clicks only when ready and not busy.
//   SetupPanel        the base of a setup panel: the page with "SETUP" over the panel's title, a
//                     body the add* helpers fill (rebuilt whole with beginBody/endBody when its
//                     shape changes), a `shown` signal and a `refresh` hook.
//
// Many-of-many variable choices use FilterableCheckList (SetupPanel::addVariableList). The kit
// knows neither the window's state nor any screen: panels read their state and call the state's
// setters from the signals here.

#include "app/kit/elided_name.h"
#include "app/kit/filterable_check_list.h"
#include "app/kit/wrapping_button.h"

#include <QComboBox>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zentra {

namespace SetupForm {

// Padding of the page on every side, room between the page's sections, and between a caption
// and its control.
inline constexpr int pageMargin = 16;
// The trailing padding of an inspector page: the window keeps a free lane beyond it (where the
// feedback tab stands), which gives the page its room on that side.
inline constexpr int pageTrailingMargin = 6;
inline constexpr int sectionSpacing = 16;
inline constexpr int fieldSpacing = 5;

// A section caption ("OUTCOME"): bold 12-pixel type in the tertiary colour, wrapped when long.
QLabel* caption(const QString& text, QWidget* parent);
// A paragraph of secondary 13-pixel text, wrapped.
QLabel* note(const QString& text, QWidget* parent);
// `caption` over `control` (which is re-parented into the returned box).
QWidget* field(const QString& captionText, QWidget* control, QWidget* parent);
// A thin rule between sections of a panel.
QFrame* divider(QWidget* parent);
// Makes a control take the panel's width rather than its text's, so a long label or name never
// widens the inspector.
void fitToPanel(QWidget* widget);

}  // namespace SetupForm

class PageScroll final : public QScrollArea {
    Q_OBJECT
public:
    explicit PageScroll(QWidget* parent = nullptr);
    // A page scroll that fills `owner` (laid out alone in it, without margins).
    static PageScroll* filling(QWidget* owner);

    // Shows `content` as the page, keeping the vertical scroll position when a page was shown
    // before; the old page is hidden and deleted later (it may hold the control whose signal led
    // here).
    void replaceContent(QWidget* content);

    // A fresh page widget with the inspector's margins and `spacing`, parented to the scroll area
    // so it sees the window's appearance while it is filled; show it with replaceContent().
    QWidget* newContent(QVBoxLayout*& column, int spacing = SetupForm::sectionSpacing);
};

// A strip that scrolls `content` sideways when the page is narrower than it (a table of fixed
// column widths): never vertically, as tall as the content and a scroll bar.
QScrollArea* sidewaysScroll(QWidget* content, QWidget* parent);

class VariablePicker final : public NameComboBox {
    Q_OBJECT
public:
    explicit VariablePicker(const QString& accessibleName, QWidget* parent = nullptr);

    // Refills the list without announcing it: entry i shows labels[i] and stands for values[i]
    // (the label when values is shorter). `current` not among the values shows as no selection;
    // the caller's stored value is left as it is.
    void setEntries(const QStringList& labels, const QStringList& values, const QString& current);
    // The same with each name as its own label.
    void setNames(const QStringList& names, const QString& current);
    // Shows the entry standing for `value` (no selection when none does), without announcing it.
    void setCurrentValue(const QString& value);
    // The value of the shown entry; empty with no selection.
    QString currentValue() const;

signals:
    // A user picked the entry standing for `value` (also when it was already shown).
    void chosen(const QString& value);
};

class SegmentedChoice final : public QWidget {
    Q_OBJECT
public:
    // One segment per label, the first chosen. Segments share the row's width equally when
    // `fillsWidth`, else keep their text's width, left-aligned. Keep the labels short: a segment
    // is never narrower than its text.
    explicit SegmentedChoice(const QStringList& labels, bool fillsWidth = true, QWidget* parent = nullptr);

    int count() const;
    int current() const;
    // Chooses segment `index` without announcing it.
    void setCurrent(int index);
    QPushButton* button(int index) const;

signals:
    // A user chose segment `index`, which was not the chosen one.
    void chosen(int index);

private:
    QButtonGroup* group_ = nullptr;
    int current_ = 0;
};

class RunButton final : public WrappingButton {
    Q_OBJECT
public:
    // A filled button with `symbol` (the play symbol unless another says better what it runs).
    explicit RunButton(const QString& label, QWidget* parent = nullptr, const QString& symbol = QStringLiteral("play.fill"));

    // Whether the choices allow a run.
    void setReady(bool ready);
    bool isReady() const { return ready_; }
    // Whether a run is going: the button is greyed and says so to assistive technology.
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

private:
    void applyState();

    bool ready_ = true;
    bool busy_ = false;
};

class SetupPanel : public QWidget {
    Q_OBJECT
public:
    // A panel headed "SETUP" over `title` (no title line while the title is empty).
    explicit SetupPanel(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QLabel* titleLabel() const { return title_; }
    PageScroll* page() const { return page_; }

    // The layout the add* helpers fill: the body being built since beginBody(), else the shown
    // body.
    QVBoxLayout* body() const { return pending_ ? pendingLayout_ : bodyLayout_; }
    // Starts a fresh body under the title; add to it, then call endBody() to show it in place of
    // the old one and chain the page's Tab stops in the order they are shown.
    QVBoxLayout* beginBody(int spacing = SetupForm::sectionSpacing);
    void endBody();

    QLabel* addCaption(const QString& text);
    QLabel* addNote(const QString& text);
    // `caption` over `control`; returns the control.
    template <class Control>
    Control* addField(const QString& captionText, Control* control) {
        addFieldOf(captionText, control);
        return control;
    }
    VariablePicker* addPicker(const QString& captionText, const QString& accessibleName);
    SegmentedChoice* addChoice(const QString& captionText, const QStringList& labels);
    FilterableCheckList* addVariableList(const QString& captionText, std::vector<DataVariable> options,
                                         FilterableCheckList::Getter selected, FilterableCheckList::Setter setSelected,
                                         bool showsMissingCounts = false);
    // The run button, as wide as the panel.
    RunButton* addRunButton(const QString& label, const QString& symbol = QStringLiteral("play.fill"));

    // Re-reads the panel's choices; panels call it from their state's change signals. The base
    // reads nothing.
    virtual void refresh() {}

signals:
    // Each time the panel comes on screen, so stale choices can be re-seeded.
    void shown();

protected:
    void showEvent(QShowEvent* event) override;
    QWidget* bodyWidget() const { return pending_ ? pending_ : body_; }

private:
    void addFieldOf(const QString& captionText, QWidget* control);

    PageScroll* page_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    QWidget* pending_ = nullptr;
    QVBoxLayout* pendingLayout_ = nullptr;
};

}  // namespace zentra
