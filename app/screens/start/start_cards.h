#pragma once

// The start page's cards: the dashed drop zone, the new-project action and template cards, the
// format and package badge cards, the recent-project thumbnails of the import and open panels,
// the browse tile and the search field.

#include "app/screens/start/start_theme.h"
#include "app/state/recent_project_summaries.h"
#include "app/state/screens/start_page_presenter.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPainter;
class QPushButton;

namespace zentra {

// A clickable card: soft surface painted behind whatever the subclass lays out on it.
class StartCardButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StartCardButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    // The card's rectangle inside the shadow margin.
    QRectF cardRect() const;
};

// Accepts one local file dropped on it (the first of a drop); web addresses and plain text are
// refused. The file is handed over after the drop event has returned.
class ZentraStartDropZone final : public QWidget {
    Q_OBJECT
public:
    ZentraStartDropZone(ZentraStartTheme theme, const QString& symbol, const QString& title, const QString& detail,
                        const QString& buttonLabel, QWidget* parent = nullptr);

    bool isTargeted() const { return targeted_; }
    QPushButton* button() const { return button_; }

signals:
    void dropped(const QString& path);
    void chooseFile();

protected:
    void paintEvent(QPaintEvent*) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ZentraStartTheme theme_;
    bool targeted_ = false;
    QPushButton* button_ = nullptr;
};

class ZentraNewProjectActionCard final : public StartCardButton {
    Q_OBJECT
public:
    explicit ZentraNewProjectActionCard(const ZentraNewProjectAction& action, QWidget* parent = nullptr);
    const ZentraNewProjectAction& action() const { return action_; }

private:
    ZentraNewProjectAction action_;
};

class ZentraProjectTemplateCard final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ZentraProjectTemplateCard(const ZentraProjectTemplate& t, QWidget* parent = nullptr);
    const ZentraProjectTemplate& projectTemplate() const { return template_; }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    ZentraProjectTemplate template_;
};

// A format or a package kind; takes no clicks.
class ZentraFormatBadgeCard final : public QWidget {
    Q_OBJECT
public:
    explicit ZentraFormatBadgeCard(const ZentraDataFormat& format, QWidget* parent = nullptr);
    explicit ZentraFormatBadgeCard(const ZentraVeritracePackage& package, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void build(const QString& badge, const QString& title, const QString& detail, bool package);
    std::vector<QColor> fill_;
};

// The mini spreadsheet of the import thumbnails: 16-point index column, the other columns sharing
// the width as if all took part, 10 points of padding, centred in `area`.
void paintMiniGrid(QPainter& p, const QRectF& area, int rows, int cols, const QWidget* w);

class ZentraRecentImportThumb final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ZentraRecentImportThumb(const ZentraRecentItemSummary& item, QWidget* parent = nullptr);
    const ZentraRecentItemSummary& item() const { return item_; }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    ZentraRecentItemSummary item_;
};

class ZentraOpenProjectThumb final : public QAbstractButton {
    Q_OBJECT
public:
    ZentraOpenProjectThumb(const ZentraRecentItemSummary& item, bool selected, QWidget* parent = nullptr);
    const ZentraRecentItemSummary& item() const { return item_; }
    bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    ZentraRecentItemSummary item_;
    bool selected_;
};

class ZentraOpenBrowseTile final : public QWidget {
    Q_OBJECT
public:
    explicit ZentraOpenBrowseTile(QWidget* parent = nullptr);
    QPushButton* button() const { return button_; }

signals:
    void browse();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPushButton* button_ = nullptr;
};

class ZentraStartSearchBar final : public QWidget {
    Q_OBJECT
public:
    ZentraStartSearchBar(const QString& text, const QString& placeholder, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLineEdit* field_ = nullptr;
};

}  // namespace zentra
