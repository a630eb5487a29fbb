#include "app/shell/main_window.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zentra {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Zentra"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);

    auto* placeholder = new QWidget(this);
    auto* layout = new QVBoxLayout(placeholder);
    auto* title = new QLabel(QStringLiteral("Zentra"), placeholder);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 2.2);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    auto* subtitle = new QLabel(
        QStringLiteral("Statistics for survey, questionnaire and measurement research"), placeholder);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setStyleSheet(QStringLiteral("color: palette(mid);"));
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addStretch();
    setCentralWidget(placeholder);
}

}  // namespace zentra
