#include "app/kit/filterable_check_list.h"

#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/kit/tab_order.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zentra {

QString trimmedFilter(const QString& filter) {
    qsizetype begin = 0;
    qsizetype end = filter.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    while (begin < end && blank(filter[begin])) ++begin;
    while (end > begin && blank(filter[end - 1])) --end;
    return filter.mid(begin, end - begin);
}

std::vector<DataVariable> visibleOptions(const std::vector<DataVariable>& options, const QString& filter) {
    const QString needle = trimmedFilter(filter);
    if (needle.isEmpty()) return options;
    std::vector<DataVariable> out;
    for (const auto& option : options) {
        if (QString::fromStdString(option.name).contains(needle, Qt::CaseInsensitive)) out.push_back(option);
    }
    return out;
}

FilterableCheckList::FilterableCheckList(std::vector<DataVariable> options, Getter selected, Setter setSelected,
                                         bool showsMissingCounts, int filterThreshold,
                                         std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      selected_(std::move(selected)),
      setSelected_(std::move(setSelected)),
      showsMissingCounts_(showsMissingCounts),
      onToggle_(std::move(onToggle)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (static_cast<int>(options_.size()) > filterThreshold) {
        filterField_ = new QLineEdit(this);
        filterField_->setPlaceholderText(QStringLiteral("Filter variables"));
        filterField_->setAccessibleName(QStringLiteral("Filter variables by name"));
        filterField_->setFont(kitFont(12));
        filterField_->setClearButtonEnabled(true);
        layout->addWidget(filterField_);
        connect(filterField_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    }
    rebuild();
}

void FilterableCheckList::refresh() { rebuild(); }

namespace {

void showSelection(QToolButton* row, bool isSelected) {
    if (row->property("selected").isValid() && row->property("selected").toBool() == isSelected) return;
    const QColor tint = Palette::tickText(isSelected, row);
    row->setIcon(tickBoxIcon(isSelected, row));
    row->setProperty("selected", isSelected);
    QPalette p = row->palette();
    p.setColor(QPalette::ButtonText, tint);
    row->setPalette(p);
}

}  // namespace

void FilterableCheckList::rebuild() {
    const QString filter = filterField_ ? filterField_->text() : QString();
    const auto visible = visibleOptions(options_, filter);
    const QSet<QString> selected = selected_ ? selected_() : QSet<QString>{};
    QStringList texts;
    for (const auto& option : visible) {
        QString text = QString::fromStdString(option.name);
        if (showsMissingCounts_ && option.missingCount > 0)
            text += QStringLiteral("  · ") + QString::number(option.missingCount) + QStringLiteral(" missing");
        texts.append(text);
    }
    // The same rows as shown (the usual case: the caller's selection or another choice changed):
    // only their ticks are brought up to date.
    if (rows_ && !visible.empty() && texts == shownTexts_) {
        for (std::size_t i = 0; i < visible.size(); ++i) {
            showSelection(rowButtons_[i], selected.contains(QString::fromStdString(visible[i].name)));
        }
        return;
    }
    // Otherwise a new list replaces the old one whole. It is filled before it is shown: a row
    // added to a list on screen is shown on its own a moment later, each showing laying the whole
    // list out again, which for a long list held the window for tens of milliseconds.
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(2);
    std::vector<QToolButton*> buttons;
    if (visible.empty()) {
        auto* none = new QLabel(QStringLiteral("No variables match \"") + trimmedFilter(filter) + QLatin1Char('"'), rows);
        none->setObjectName(QStringLiteral("noMatch"));
        none->setFont(kitFont(12));
        setSecondaryText(none);
        rowsLayout->addWidget(none);
    }
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const QString name = QString::fromStdString(visible[i].name);
        // A long name is drawn shortened rather than widening the list (and with it the
        // inspector) past its column; the whole name is in the tooltip.
        auto* row = new NameTickRow(rows);
        row->setObjectName(QStringLiteral("checkRow"));
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->setText(texts[static_cast<qsizetype>(i)]);
        row->setCheckable(false);
        row->setAccessibleName(name);
        row->setToolTip(texts[static_cast<qsizetype>(i)]);
        showSelection(row, selected.contains(name));
        connect(row, &QToolButton::clicked, this, [this, row, name] { toggle(name, row->property("selected").toBool()); });
        rowsLayout->addWidget(row);
        buttons.push_back(row);
    }
    if (rows_) {
        // A click on one of the old rows may still be on the stack.
        rows_->hide();
        layout()->removeWidget(rows_);
        rows_->deleteLater();
    }
    rows->setParent(this);
    layout()->addWidget(rows);
    rows_ = rows;
    rowButtons_ = std::move(buttons);
    shownTexts_ = visible.empty() ? QStringList() : texts;
    // The fresh rows would otherwise be reached last by Tab, after what follows the list.
    TabOrder::follow(this);
}

void FilterableCheckList::toggle(const QString& name, bool wasSelected) {
    QSet<QString> set = selected_ ? selected_() : QSet<QString>{};
    if (wasSelected)
        set.remove(name);
    else
        set.insert(name);
    if (setSelected_) setSelected_(set);
    if (onToggle_) onToggle_();
    rebuild();
}

}  // namespace zentra
