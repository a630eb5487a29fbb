/*
 * Builds the parts of a setup panel whose titles stay in place while the body below them is
 * swapped. A panel calls column once, then for each redraw fills a widget from newBody with
 * fields, pickers and rows and hands it to replaceBody. The builders connect no signals: they
 * return the control or pass it out through a reference, and the caller wires it up. Ticks,
 * colours and selections are set from the arguments at build time, so a changed model calls for a
 * new body.
 */
#include "app/screens/shared/latent_setup_widgets.h"

#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/kit/palette.h"
#include "app/kit/setup_form.h"
#include "app/kit/symbol_icons.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zentra::LatentSetupWidgets {

namespace {

QLabel* latentCaption(const QString& text, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(pixelSize, QFont::Bold));
    label->setWordWrap(true);  // a long caption wraps in a narrow inspector rather than widening it
    setTertiaryText(label);
    return label;
}

}  // namespace

// The caption takes index 0, the heading 1 and the stretch 2. A body inserted at 2 therefore lands
// under the heading and pushes the stretch to 3, where it keeps the content at the top. Adding
// another title here would mean changing the index in replaceBody as well.
QVBoxLayout* column(QWidget* panel, const QString& title) {
    PageScroll* page = PageScroll::filling(panel);
    QVBoxLayout* layout = nullptr;
    QWidget* content = page->newContent(layout);
    layout->addWidget(latentCaption(QStringLiteral("SETUP"), 13, content));
    auto* heading = new QLabel(title, content);
    heading->setFont(kitFont(14, QFont::DemiBold));
    heading->setWordWrap(true);
    layout->addWidget(heading);
    layout->addStretch();
    page->replaceContent(content);
    return layout;
}

// The body is not placed in any layout yet; the layout parameter is overwritten with the one to
// fill before the body goes to replaceBody.
QWidget* newBody(QWidget* parent, QVBoxLayout*& layout) {
    auto* body = new QWidget(parent);
    layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    return body;
}

// Expects body to be null on the first call and updates it to the new widget. Passing the current
// body as next would schedule the widget just inserted for deletion.
void replaceBody(QVBoxLayout* column, QWidget*& body, QWidget* next) {
    if (body) {
        // deleteLater waits for the event loop, so without hiding it the old body would stay
        // visible beside the new one until then. A hidden widget takes no room in the layout.
        body->hide();
        body->deleteLater();
    }
    body = next;
    column->insertWidget(2, body);
}

QWidget* field(const QString& caption, QWidget* control, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(latentCaption(caption, 12, box));
    // The box becomes the control's parent, so deleting the box, or the body around it, deletes
    // the control too.
    control->setParent(box);
    layout->addWidget(control);
    return box;
}

// The button at position i gets id i in the group, so an id maps straight back to texts. A chosen
// value outside the list, such as -1, leaves no segment checked. The row owns the buttons, so the
// pointers in the vector go stale once the row is deleted.
QWidget* segmented(const QStringList& texts, int chosen, std::vector<QPushButton*>& buttons, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* group = new QButtonGroup(row);
    buttons.clear();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // A long label wraps onto a second line in a narrow inspector; the segments share the height.
        auto* button = new WrappingButton(texts[i], row);
        button->setCheckable(true);
        button->setChecked(i == chosen);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Lets the layout ask for the height a button needs at its actual width; without it a
        // wrapped second line could be cut off.
        policy.setHeightForWidth(true);
        button->setSizePolicy(policy);
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 6px; } QPushButton:checked { background: %1; "
                                             "color: white; border: 1px solid %1; border-radius: 4px; padding: 3px 6px; }")
                                  .arg(Palette::veritraceBlue().name()));
        group->addButton(button, static_cast<int>(i));
        layout->addWidget(button);
        buttons.push_back(button);
    }
    return row;
}

QComboBox* picker(const QStringList& entries, int index, const QString& accessibleName, QWidget* parent) {
    auto* box = new NameComboBox(parent);
    box->setAccessibleName(accessibleName);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Together with the adjust policy this sizes the box for about eight characters instead of its
    // longest entry, so a long variable name cannot widen the panel.
    box->setMinimumContentsLength(8);
    // Adding entries to an empty combo box selects the first one by itself; blocking signals keeps
    // that and the real selection from being announced as a user's choice.
    const QSignalBlocker blocker(box);
    box->addItems(entries);
    box->setCurrentIndex(index);
    return box;
}

QWidget* tickRow(const QString& name, bool checked, const QString& detail, QPushButton*& button, QWidget* parent) {
    const QColor tint = Palette::tickText(checked, parent);
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    button = new ElidedNameButton(tickBoxIcon(checked, parent), name, row);
    button->setObjectName(QStringLiteral("item_") + name);
    button->setFlat(true);
    button->setCheckable(true);
    button->setChecked(checked);
    // The name's own width is ignored and the stretch of 1 gives the button whatever the detail
    // label leaves over, so a long name does not force the row wider.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 2px 0; color: %1; }").arg(tint.name()));
    layout->addWidget(button, 1);
    if (!detail.isEmpty()) {
        auto* levels = new QLabel(detail, row);
        levels->setFont(kitFont(11));
        setSecondaryText(levels);
        layout->addWidget(levels);
    }
    return row;
}

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(kitFont(13));
    setSecondaryText(label);
    return label;
}

QPushButton* runButton(const QString& label, bool enabled, QWidget* parent) {
    auto* button = prominentButton(label, QStringLiteral("play.fill"), parent);
    button->setObjectName(QStringLiteral("runButton"));
    // May narrow to its longest word (and wrap) in a narrow inspector rather than widen the panel.
    button->setSizePolicy(QSizePolicy::Preferred, button->sizePolicy().verticalPolicy());
    button->setEnabled(enabled);
    return button;
}

}  // namespace zentra::LatentSetupWidgets
