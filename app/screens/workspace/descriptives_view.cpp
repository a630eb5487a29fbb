#include "app/screens/workspace/descriptives_view.h"

#include "app/kit/box_plot_chart.h"
#include "app/kit/histogram_chart.h"
#include "app/screens/workspace/workspace_blocks.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zentra {

using namespace WorkspaceBlocks;

namespace {

constexpr int nameColumnWidth = 170;
constexpr int valueColumnWidth = 72;

// One list row with a hairline along its bottom edge.
class SummaryRow final : public QWidget {
public:
    SummaryRow(const DescriptivesListRow& row, QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 7, 0, 7);
        layout->setSpacing(8);
        auto* name = new QLabel(row.name, this);
        QFont bold = name->font();
        bold.setWeight(QFont::DemiBold);
        name->setFont(bold);
        name->setFixedWidth(nameColumnWidth);
        name->setText(name->fontMetrics().elidedText(row.name, Qt::ElideRight, nameColumnWidth));
        name->setToolTip(row.name);
        layout->addWidget(name);
        for (const DescriptivesCell& cell : row.cells) {
            auto* box = new QWidget(this);
            box->setFixedWidth(valueColumnWidth);
            auto* stack = new QVBoxLayout(box);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(1);
            auto* label = new QLabel(cell.label.toUpper(), box);
            QFont small = label->font();
            small.setPointSizeF(small.pointSizeF() * 0.72);
            small.setWeight(QFont::Bold);
            label->setFont(small);
            label->setForegroundRole(QPalette::PlaceholderText);
            auto* value = new QLabel(cell.value, box);
            stack->addWidget(label);
            stack->addWidget(value);
            layout->addWidget(box);
        }
        layout->addStretch();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 1, width(), 1), hairline(this));
    }
};

QPushButton* actionButton(const QString& text, bool prominent, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    if (prominent) {
        const QColor blue = brandBlue(parent);
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 7px; "
                                             "padding: 6px 14px; font-weight: 600; } QPushButton:hover { background: %2; }")
                                  .arg(blue.name(), blue.darker(115).name()));
    }
    return button;
}

}  // namespace

DescriptivesView::DescriptivesView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll_);
    rebuild();
}

void DescriptivesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit variableCardShown();
}

void DescriptivesView::setModel(const DescriptivesScreenModel& model) {
    model_ = model;
    rebuild();
}

void DescriptivesView::rebuild() {
    const int scrollPosition = content_ ? scroll_->verticalScrollBar()->value() : 0;
    content_ = new QWidget(this);  // parented at once so blocks see the window's appearance
    content_->setObjectName(QStringLiteral("descriptivesContent"));
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(28, 24, 28, 28);
    column->setSpacing(16);

    // Header
    auto* eyebrow = caption(QStringLiteral("EVIDENCE"), content_);
    eyebrow->setStyleSheet(QStringLiteral("color: %1;").arg(brandBlue(this).name()));
    auto* title = new QLabel(QStringLiteral("Descriptive statistics"), content_);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.9);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    auto* subtitle = secondary(
        QStringLiteral("Summaries are computed natively from local numeric fields and keep missing counts visible."),
        content_);
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(eyebrow);
    header->addWidget(title);
    header->addWidget(subtitle);
    column->addLayout(header);

    // Variable card
    auto* variableCard = new Card(QStringLiteral("Choose variable"), QStringLiteral("Live calculation"), content_);
    if (model_.variableEmptyState) {
        const QString target = model_.variableEmptyState->targetScreen;
        variableCard->body()->addWidget(
            emptyState(*model_.variableEmptyState, variableCard, [this, target] { emit navigateRequested(target); }));
    } else {
        variableCard->body()->addWidget(line(model_.chooseLine, variableCard));
    }
    column->addWidget(variableCard);

    if (const auto& block = model_.block) {
        auto* grid = new QGridLayout;
        grid->setSpacing(12);
        for (std::size_t i = 0; i < block->tiles.size(); ++i) {
            grid->addWidget(new Tile(block->tiles[i], content_), static_cast<int>(i / 4), static_cast<int>(i % 4));
        }
        for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, 1);
        column->addLayout(grid);

        auto* readout = new Card(QStringLiteral("Plain-language readout"), block->readoutTag, content_);
        readout->body()->addWidget(line(block->readout, readout));
        column->addWidget(readout);

        auto* distribution = new Card(QStringLiteral("Distribution"), block->distributionTag, content_);
        auto* histogram = new HistogramChart(distribution);
        histogram->setChartHeight(180);
        histogram->setValues(block->histogramValues);
        auto* box = new BoxPlotChart(distribution);
        box->setChartHeight(220);
        std::vector<BoxPlotGroup> groups;
        for (const auto& g : block->boxGroups) groups.push_back({g.name, g.values});
        box->setGroups(std::move(groups));
        if (block->grouped) {
            distribution->body()->addWidget(caption(block->boxPlotCaption, distribution));
            distribution->body()->addWidget(box);
            distribution->body()->addWidget(caption(block->histogramCaption, distribution));
            distribution->body()->addWidget(histogram);
        } else {
            distribution->body()->addWidget(caption(block->histogramCaption, distribution));
            distribution->body()->addWidget(histogram);
            distribution->body()->addWidget(caption(block->boxPlotCaption, distribution));
            distribution->body()->addWidget(box);
        }
        column->addWidget(distribution);

        auto* normality = new Card(QStringLiteral("Normality"), QStringLiteral("Shapiro-Wilk + Lilliefors"), content_);
        for (const auto& l : block->normalityLines) normality->body()->addWidget(line(l, normality));
        column->addWidget(normality);

        if (block->stemTag) {
            auto* stem = new Card(QStringLiteral("Stem-and-leaf"), *block->stemTag, content_);
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            mono.setPointSizeF(font().pointSizeF() * 1.05);
            auto* lines = new QLabel(block->stemLines.join(QLatin1Char('\n')), stem);
            lines->setFont(mono);
            lines->setTextInteractionFlags(Qt::TextSelectableByMouse);
            stem->body()->addWidget(lines);
            stem->body()->addWidget(secondary(block->stemUnitsLine, stem));
            column->addWidget(stem);
        }

        if (const auto& finding = block->finding) {
            auto* actions = new QHBoxLayout;
            actions->setSpacing(8);
            auto* add = actionButton(QStringLiteral("Add to report"), true, content_);
            auto* copyTable = actionButton(QStringLiteral("Copy table"), false, content_);
            auto* copyApa = actionButton(QStringLiteral("Copy APA text"), false, content_);
            const DescriptivesFinding item = *finding;
            connect(add, &QPushButton::clicked, this, [this, item] { emit addToReportRequested(item); });
            connect(copyTable, &QPushButton::clicked, this, [this, item] { emit copyTableRequested(item); });
            connect(copyApa, &QPushButton::clicked, this, [this, item] { emit copyApaTextRequested(item); });
            actions->addWidget(add);
            actions->addWidget(copyTable);
            actions->addWidget(copyApa);
            actions->addStretch();
            column->addLayout(actions);
        }
    }

    auto* list = new Card(QStringLiteral("Included numeric summaries"), model_.listTag, content_);
    if (model_.listEmptyState) {
        list->body()->addWidget(emptyState(*model_.listEmptyState, list, [] {}));
    } else {
        auto* rows = new QVBoxLayout;
        rows->setSpacing(0);
        for (const auto& row : model_.listRows) rows->addWidget(new SummaryRow(row, list));
        list->body()->addLayout(rows);
        if (model_.listNotice) list->body()->addWidget(secondary(*model_.listNotice, list));
    }
    column->addWidget(list);
    column->addStretch();

    scroll_->setWidget(content_);  // deletes the previous content
    scroll_->verticalScrollBar()->setValue(scrollPosition);
}

}  // namespace zentra
