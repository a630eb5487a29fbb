#pragma once

#include <QMainWindow>

namespace zentra {

// The window of one working session: sidebar, router and inspector arrive as their screens do.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    static constexpr int defaultWidth = 1320;
    static constexpr int defaultHeight = 860;
    static constexpr int minimumWidth = 1180;
    static constexpr int minimumHeight = 760;
};

}  // namespace zentra
