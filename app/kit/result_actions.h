#pragma once

// The action bar at the end of every result card: stage the finding into the report, copy one
// of its tables, copy its APA sentence. The bar keeps no state: whether the finding is already in
// the report is asked each time it is drawn.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QToolButton;

namespace zentra {

// What the bar reads of the finding handed to it.
struct ResultActionsItem {
    QString title;
    QString apaSummary;
    // The main table (when present) and then the extra tables, each with its own title or none.
    std::vector<std::optional<QString>> tableTitles;
};

// The names of the tables in the "Copy table" menu: the table's title, else "Main table" first
// and "Table N" (N = position + 1) after.
QStringList resultTableNames(const ResultActionsItem& item);
// The context-menu entries of the tables: "Copy table: <title>" or "Copy table".
QStringList resultTableMenuEntries(const ResultActionsItem& item);
// The caption handed to the clipboard writer: the table's own title, else the finding's title.
QString resultTableCaption(const ResultActionsItem& item, int index);

class ResultActions final : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool(const QString& title, const QString& apaSummary)> isInReport;
        std::function<void()> addToReport;
        std::function<void(int tableIndex, const QString& caption)> copyTable;
    };

    ResultActions(ResultActionsItem item, Hooks hooks, QWidget* parent = nullptr);

    // What the application puts under every bar: the drafting card that explains the result.
    // Process-wide, set once at start-up; without it the bar stands alone (as in widget tests).
    using CompanionFactory = std::function<QWidget*(const QString& apaSummary, QWidget* parent)>;
    static void setCompanionFactory(CompanionFactory factory);
    QWidget* companion() const { return companion_; }

    QToolButton* stageButton() const { return stage_; }
    QToolButton* copyTableButton() const { return copyTable_; }
    QToolButton* copyApaButton() const { return copyApa_; }
    // The context menu as it would open now.
    QMenu* buildContextMenu(QWidget* parent);
    void refresh();
    // Why the finding cannot be staged (a fit that was blocked): "Add to report" and its menu
    // entry are disabled with this sentence as their tooltip. Empty (as at first) when it can be.
    void setStagingBlocked(const QString& sentence);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The buttons' colours and icons for the bar's appearance, the "In report" state included.
    void restyle();
    void copyApaText();
    bool inReport() const;
    // Hands the finding to the report unless it is there already or cannot be staged.
    void stage();

    ResultActionsItem item_;
    Hooks hooks_;
    QString stagingBlocked_;
    bool staged_ = false;  // in the report at the last refresh
    QToolButton* stage_ = nullptr;
    QToolButton* copyTable_ = nullptr;
    QToolButton* copyApa_ = nullptr;
    QWidget* companion_ = nullptr;
};

}  // namespace zentra
