#pragma once

// Paints the SEM path diagram's layout (sem_diagram_layout.h): one routine for the screen's
// widget and for the PNG staged as the finding's figure, which is rendered at scale 2 on white.

#include "app/state/screens/sem_diagram_layout.h"

#include <QByteArray>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

namespace zentra {

void paintSemDiagram(QPainter& painter, const SemDiagramLayout& layout);

// The PNG of the diagram drawn `width` points wide on white, at twice that in pixels; nothing
// when the image cannot be made or encoded.
std::optional<QByteArray> renderSemDiagramPng(const SEMParsedSpec& spec,
                                              const std::optional<std::vector<SemDiagramParameter>>& result,
                                              double width = 640);

// The diagram at the full width of its parent and the layout's height, drawn on a white panel
// in either appearance (the strokes are black, as in the figure). A card narrower than the whole
// diagram shows it scaled down to its width, never cut off.
class SemPathDiagramWidget final : public QWidget {
    Q_OBJECT
public:
    SemPathDiagramWidget(SEMParsedSpec spec, std::optional<std::vector<SemDiagramParameter>> result, QWidget* parent = nullptr);

    const SemDiagramLayout& currentLayout() const { return layout_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // How much the drawing is scaled down at this width (1 when the diagram fits).
    double scaleAt(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SEMParsedSpec spec_;
    std::optional<std::vector<SemDiagramParameter>> result_;
    SemDiagramLayout layout_;
};

}  // namespace zentra
