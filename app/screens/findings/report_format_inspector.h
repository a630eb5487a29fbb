#pragma once

// The report editor's formatting panel, shown in the inspector beside the Findings screen:
// style presets, font family and size, bold/italic/underline/strikethrough, text colour,
// alignment and bullets, line height, and the rules of the table at the insertion point. Every
// control acts on the editor through the window's report editor controller; the panel never
// reads the text's formatting and holds no document.

#include <QColor>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QComboBox;

namespace zentra {

class ReportEditorController;

class ReportFormatInspector final : public QWidget {
    Q_OBJECT
public:
    explicit ReportFormatInspector(ReportEditorController& controller, QWidget* parent = nullptr);

    static const QStringList& fonts();
    static const std::vector<std::pair<QString, QColor>>& palette();

    QComboBox* stylePicker() const { return stylePicker_; }
    QComboBox* fontPicker() const { return fontPicker_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ReportEditorController& controller_;
    QComboBox* stylePicker_ = nullptr;
    QComboBox* fontPicker_ = nullptr;
    QString style_ = QStringLiteral("Body");
    QString fontFamily_ = QStringLiteral("Times New Roman");
};

}  // namespace zentra
