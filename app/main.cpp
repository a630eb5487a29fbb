#include <QApplication>

#include "app/shell/main_window.h"
#include "app/state/app_info.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(zentra::AppInfo::displayName());
    QApplication::setOrganizationName(QStringLiteral("Zentra"));
    zentra::MainWindow window;
    window.show();
    return QApplication::exec();
}
