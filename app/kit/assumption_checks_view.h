#pragma once

// The card that lists an assumption audit's findings: each check with its statistic, p value,
// explanation and remedies, a one-word summary in the card's tag, folded away while every check
// passed, and a switch to Welch's test where a remedy suggests it.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace zentra {

enum class AssumptionSeverityLevel { pass, caution, violation };

struct AssumptionRemedyText {
    QString title;
    QString detail;
    std::optional<QString> procedureHint;
};

// What the panel reads of one audit finding.
struct AssumptionFindingText {
    QString check;
    QString target;
    QString statisticLabel;
    double statistic = 0;
    std::optional<double> pValue;
    AssumptionSeverityLevel severity = AssumptionSeverityLevel::pass;
    QString explanation;
    std::vector<AssumptionRemedyText> remedies;
};

// "All met", "Caution" or "Violation" (an empty list is "All met").
QString assumptionSummary(const std::vector<AssumptionFindingText>& findings);
bool assumptionsAllPass(const std::vector<AssumptionFindingText>& findings);

class StudioCard;

class AssumptionChecksView final : public QWidget {
    Q_OBJECT
public:
    // `isExpanded` and `setExpanded` reach the caller's expansion flag; `onSwitchToWelch` may be
    // empty, and then no switch button is offered.
    AssumptionChecksView(std::vector<AssumptionFindingText> findings, std::function<bool()> isExpanded,
                         std::function<void(bool)> setExpanded, std::function<void()> onSwitchToWelch = {},
                         QWidget* parent = nullptr);

    StudioCard* card() const { return card_; }
    QToolButton* detailsButton() const { return detailsButton_; }
    void rebuild();

private:
    std::vector<AssumptionFindingText> findings_;
    std::function<bool()> isExpanded_;
    std::function<void(bool)> setExpanded_;
    std::function<void()> onSwitchToWelch_;
    StudioCard* card_ = nullptr;
    QWidget* content_ = nullptr;
    QToolButton* detailsButton_ = nullptr;
};

}  // namespace zentra
