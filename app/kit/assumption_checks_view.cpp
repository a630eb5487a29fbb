/*
 * Builds the card that shows the findings of an assumption audit. The constructor makes the outer
 * card and its tag once, and rebuild() then fills the body, replacing one content widget each time
 * it runs. The expansion flag lives with the caller: a click writes the flipped value through
 * setExpanded_, and rebuild() reads it back through isExpanded_. Only an audit whose findings all
 * passed can be folded; any caution or violation keeps the list open and leaves out the details
 * button.
 */
#include "app/kit/assumption_checks_view.h"

#include "app/kit/cards.h"
#include "app/kit/formatters.h"
#include "app/kit/palette.h"
#include "app/kit/tab_order.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zentra {

// True for an empty list as well, because all_of holds when there is nothing to test. The view
// then treats an audit without findings as passed and foldable.
bool assumptionsAllPass(const std::vector<AssumptionFindingText>& findings) {
    return std::all_of(findings.begin(), findings.end(),
                       [](const auto& f) { return f.severity == AssumptionSeverityLevel::pass; });
}

// The worst severity decides the word, so violation is tested before caution: findings of pass,
// caution and violation give "Violation", while pass and caution give "Caution".
QString assumptionSummary(const std::vector<AssumptionFindingText>& findings) {
    auto any = [&](AssumptionSeverityLevel s) {
        return std::any_of(findings.begin(), findings.end(), [s](const auto& f) { return f.severity == s; });
    };
    if (any(AssumptionSeverityLevel::violation)) return QStringLiteral("Violation");
    if (any(AssumptionSeverityLevel::caution)) return QStringLiteral("Caution");
    return QStringLiteral("All met");
}

namespace {

// A 1-point rule in the line colour of the current appearance.
class Rule final : public QWidget {
public:
    explicit Rule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Palette::studioLine(this));
    }
};

}  // namespace

AssumptionChecksView::AssumptionChecksView(std::vector<AssumptionFindingText> findings,
                                           std::function<bool()> isExpanded, std::function<void(bool)> setExpanded,
                                           std::function<void()> onSwitchToWelch, QWidget* parent)
    : QWidget(parent),
      findings_(std::move(findings)),
      isExpanded_(std::move(isExpanded)),
      setExpanded_(std::move(setExpanded)),
      onSwitchToWelch_(std::move(onSwitchToWelch)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Reads the member findings_, since the parameter was already moved from in the initializer
    // list. The tag is set only here; rebuild() leaves it alone because the findings do not change
    // afterwards.
    card_ = new StudioCard(QStringLiteral("Assumption checks"), assumptionSummary(findings_), this);
    layout->addWidget(card_);
    rebuild();
}

void AssumptionChecksView::rebuild() {
    // Deletion is deferred because rebuild() also runs from the click handler of a button inside
    // this content, and destroying the sender during its own signal would be unsafe. On the first
    // call content_ is still null.
    if (content_) content_->deleteLater();
    // Cleared before the new content is built, so detailsButton() gives null rather than the
    // outgoing button when some finding did not pass.
    detailsButton_ = nullptr;
    content_ = new QWidget(card_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    card_->bodyLayout()->addWidget(content_);

    const bool allPass = assumptionsAllPass(findings_);
    // Without an isExpanded callback the card counts as folded.
    const bool expanded = isExpanded_ && isExpanded_();
    if (allPass) {
        auto* row = new QHBoxLayout();
        auto* note = new QLabel(QStringLiteral("All checks met. Details below."), content_);
        note->setFont(kitFont(12));
        setSecondaryText(note);
        detailsButton_ = new QToolButton(content_);
        detailsButton_->setObjectName(QStringLiteral("detailsButton"));
        detailsButton_->setAutoRaise(true);
        detailsButton_->setText(expanded ? QStringLiteral("Hide details") : QStringLiteral("Show details"));
        QPalette p = detailsButton_->palette();
        p.setColor(QPalette::ButtonText, Palette::veritraceBlue());
        detailsButton_->setPalette(p);
        connect(detailsButton_, &QToolButton::clicked, this, [this] {
            // The flag is asked for again at click time instead of capturing `expanded`, so a
            // change made by the caller since the last build is respected. Writing it has to come
            // before rebuild(), which reads it to choose the button text and whether to list the
            // findings.
            const bool now = isExpanded_ && isExpanded_();
            if (setExpanded_) setExpanded_(!now);
            rebuild();
        });
        row->addWidget(note);
        row->addStretch(1);
        row->addWidget(detailsButton_);
        column->addLayout(row);
    }
    if (allPass && !expanded) {
        // The fresh content would otherwise be reached last by Tab, after the cards below it.
        TabOrder::follow(this);
        return;
    }

    auto* list = new QVBoxLayout();
    list->setSpacing(0);
    for (size_t i = 0; i < findings_.size(); ++i) {
        const auto& f = findings_[i];
        auto* block = new QWidget(content_);
        block->setObjectName(QStringLiteral("findingBlock"));
        auto* blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 12, 0, 12);
        blockLayout->setSpacing(8);
        // Symbol and tint start as those of a passed check, and the two branches below replace
        // them for caution and violation.
        QString symbol = QStringLiteral("checkmark.seal");
        QColor tint = Palette::veritraceBlue();
        if (f.severity == AssumptionSeverityLevel::caution) {
            symbol = QStringLiteral("exclamationmark.triangle");
            tint = Palette::cautionOrange();
        } else if (f.severity == AssumptionSeverityLevel::violation) {
            symbol = QStringLiteral("exclamationmark.triangle.fill");
            tint = Palette::violationRed();
        }
        // The statistic text goes in as the optional argument, which EvidenceLine shows on a row
        // of its own between title and explanation.
        blockLayout->addWidget(new EvidenceLine(symbol, f.check + QStringLiteral(" \u00b7 ") + f.target,
                                                f.explanation, fixedColor(tint),
                                                assumptionStatisticText(f.statisticLabel, f.statistic, f.pValue),
                                                block));
        if (!f.remedies.empty()) {
            auto* remedies = new QVBoxLayout();
            // 39 is the 28-pixel icon tile plus the 11-pixel gap that EvidenceLine leaves before
            // its text, so the remedies line up under the finding's title.
            remedies->setContentsMargins(39, 0, 0, 0);
            remedies->setSpacing(8);
            auto* heading = new QLabel(QStringLiteral("OPTIONS TO CONSIDER"), block);
            heading->setFont(kitFont(10, QFont::Bold));
            setTertiaryText(heading);
            remedies->addWidget(heading);
            for (const auto& r : f.remedies) {
                auto* title = new QLabel(r.title, block);
                title->setFont(kitFont(12, QFont::DemiBold));
                auto* detail = new QLabel(r.detail, block);
                detail->setFont(kitFont(12));
                detail->setWordWrap(true);
                setSecondaryText(detail);
                remedies->addWidget(title);
                remedies->addWidget(detail);
                // The button needs a hint that is present, a hint equal to "welch" and a callback
                // that is set. The last test is what lets the click handler call onSwitchToWelch_
                // without checking it again.
                if (r.procedureHint && *r.procedureHint == QLatin1String("welch") && onSwitchToWelch_) {
                    auto* welch = new QPushButton(QStringLiteral("Switch to Welch"), block);
                    welch->setObjectName(QStringLiteral("switchToWelch"));
                    welch->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
                    connect(welch, &QPushButton::clicked, this, [this] { onSwitchToWelch_(); });
                    remedies->addWidget(welch);
                }
            }
            blockLayout->addLayout(remedies);
        }
        list->addWidget(block);
        // Rules go between blocks only, so three findings get two rules. Writing i + 1 < size()
        // also avoids subtracting from an unsigned size.
        if (i + 1 < findings_.size()) list->addWidget(new Rule(content_));
    }
    column->addLayout(list);
    // The fresh content would otherwise be reached last by Tab, after the cards below it.
    TabOrder::follow(this);
}

}  // namespace zentra
