#include "app/kit/filterable_check_list.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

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
    rows_ = new QWidget(this);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(2);
    layout->addWidget(rows_);
    rebuild();
}

void FilterableCheckList::refresh() { rebuild(); }

void FilterableCheckList::rebuild() {
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const QString filter = filterField_ ? filterField_->text() : QString();
    const auto visible = visibleOptions(options_, filter);
    const QSet<QString> selected = selected_ ? selected_() : QSet<QString>{};
    if (visible.empty()) {
        auto* none = new QLabel(QStringLiteral("No variables match \"") + trimmedFilter(filter) + QLatin1Char('"'), rows_);
        none->setObjectName(QStringLiteral("noMatch"));
        none->setFont(kitFont(12));
        setSecondaryText(none);
        rowsLayout_->addWidget(none);
        return;
    }
    for (const auto& option : visible) {
        const QString name = QString::fromStdString(option.name);
        const bool isSelected = selected.contains(name);
        QString text = name;
        if (showsMissingCounts_ && option.missingCount > 0)
            text += QStringLiteral("  · ") + QString::number(option.missingCount) + QStringLiteral(" missing");
        auto* row = new QToolButton(rows_);
        row->setObjectName(QStringLiteral("checkRow"));
        row->setAutoRaise(true);
        row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const QColor tint = isSelected ? Palette::veritraceBlue() : palette().color(QPalette::PlaceholderText);
        row->setIcon(symbolIcon(isSelected ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), tint));
        row->setText(text);
        row->setCheckable(false);
        row->setAccessibleName(name);
        row->setProperty("selected", isSelected);
        QPalette p = row->palette();
        p.setColor(QPalette::ButtonText, tint);
        row->setPalette(p);
        connect(row, &QToolButton::clicked, this, [this, name, isSelected] { toggle(name, isSelected); });
        rowsLayout_->addWidget(row);
    }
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
