/*
 * Builds the formatting panel of the report editor and turns each click into one command on
 * ReportEditorController. The constructor does nearly all the work: it stacks titled sections from
 * top to bottom with the small helpers above it and connects every control as it is made. The
 * panel never touches the document itself. It remembers only the last style and font chosen in its
 * own pickers, which do not follow the cursor. The controller is held by reference and must
 * outlive the panel.
 */
#include "app/screens/findings/report_format_inspector.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/setup_form.h"
#include "app/screens/findings/report_editor_controller.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zentra {

namespace {

QLabel* caption(const QString& text, int size, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = kitFont(size, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(font);
    setTertiaryText(label);
    return label;
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(12));
    setSecondaryText(label);
    return label;
}

// Panel buttons never take the focus: the editor keeps its selection highlighted.
// Tool buttons: a push button would insist on the style's minimum width, and four of those do
// not fit the inspector column of a 1024-pixel window.
QToolButton* panelButton(const QString& text, const QString& accessible, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAccessibleName(accessible);
    button->setToolTip(accessible);
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumHeight(26);
    // Expanding width lets the buttons of one row share the space of the column, while the height
    // stays fixed.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// A round colour button. It paints itself completely and does not call the base class, so the
// style draws no frame, text or pressed look. The name therefore reaches the user only through the
// tooltip and the accessible name.
class Swatch final : public QToolButton {
public:
    Swatch(QColor colour, const QString& name, QWidget* parent) : QToolButton(parent), colour_(colour) {
        setFixedSize(24, 24);
        setToolTip(name);
        setAccessibleName(QStringLiteral("Text color: ") + name);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Black at an alpha of 38 out of 255, about 15 percent, gives a faint edge around the
        // fill.
        p.setPen(QPen(QColor(0, 0, 0, 38), 1));
        p.setBrush(colour_);
        // The circle spans 1.5 to 22.5 in the 24-pixel button. The one-pixel pen adds half a pixel
        // outside, so the drawing ends at 1 and 23 and is not clipped.
        p.drawEllipse(QRectF(1.5, 1.5, 21, 21));
    }

private:
    QColor colour_;
};

// Adds a titled group to the column and returns its layout for the caller to fill. The column's
// layout takes ownership of the new one, and the order of the calls is the order on screen.
QVBoxLayout* section(QVBoxLayout* column, const QString& title, QWidget* parent) {
    auto* box = new QVBoxLayout();
    box->setSpacing(8);
    box->addWidget(caption(title, 10, parent));
    column->addLayout(box);
    return box;
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The entries serve both as picker labels and as the family names sent to the controller.
const QStringList& ReportFormatInspector::fonts() {
    static const QStringList list{QStringLiteral("Times New Roman"), QStringLiteral("Georgia"), QStringLiteral("Arial"),
                                  QStringLiteral("Calibri"), QStringLiteral("Avenir Next")};
    return list;
}

// The order here is the order of the swatches, and each name becomes that swatch's tooltip. As
// with fonts(), one shared list is built on first use.
const std::vector<std::pair<QString, QColor>>& ReportFormatInspector::palette() {
    static const std::vector<std::pair<QString, QColor>> list{
        {QStringLiteral("Black"), QColor(0, 0, 0)},
        {QStringLiteral("Gray"), QColor(142, 142, 147)},
        {QStringLiteral("Green"), QColor::fromRgbF(0.13f, 0.35f, 0.24f)},
        {QStringLiteral("Blue"), QColor::fromRgbF(0.04f, 0.43f, 0.91f)},
        {QStringLiteral("Purple"), QColor(175, 82, 222)},
        {QStringLiteral("Brown"), QColor(162, 132, 94)},
    };
    return list;
}

ReportFormatInspector::ReportFormatInspector(ReportEditorController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("reportFormatInspector"));
    auto* page = new PageScroll(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    QVBoxLayout* column = nullptr;
    // newContent also sets column, which is null until then; everything below is added to it.
    QWidget* content = page->newContent(column, 18);
    column->addWidget(caption(QStringLiteral("FORMAT"), 11, content));

    // TEXT STYLE
    QVBoxLayout* text = section(column, QStringLiteral("TEXT STYLE"), content);
    text->addWidget(fieldLabel(QStringLiteral("Style"), content));
    stylePicker_ = new QComboBox(content);
    stylePicker_->setAccessibleName(QStringLiteral("Style"));
    stylePicker_->addItems({QStringLiteral("Body"), QStringLiteral("Heading"), QStringLiteral("Subheading")});
    stylePicker_->setFocusPolicy(Qt::NoFocus);
    // With this policy the width hint comes from the minimum length of six characters, not from
    // the longest entry, so a long name cannot widen the inspector column. The font picker does
    // the same for names such as Times New Roman.
    stylePicker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    stylePicker_->setMinimumContentsLength(6);
    text->addWidget(stylePicker_);
    // The presets act only when the choice changes, as a picker does.
    connect(stylePicker_, &QComboBox::activated, this, [this](int) {
        const QString chosen = stylePicker_->currentText();
        // activated also fires when the user picks the entry already shown, so the choice is
        // compared with the last one applied here.
        if (chosen == style_) return;
        style_ = chosen;
        // The comparisons use the labels added to the picker above, so a renamed label must be
        // changed in both places. Any other text gets the Body preset, 13 points and not bold.
        if (chosen == u"Heading") controller_.applyFont(17, true);
        else if (chosen == u"Subheading") controller_.applyFont(14, true);
        else controller_.applyFont(13, false);
    });
    text->addWidget(fieldLabel(QStringLiteral("Font"), content));
    fontPicker_ = new QComboBox(content);
    fontPicker_->setAccessibleName(QStringLiteral("Font"));
    fontPicker_->addItems(fonts());
    fontPicker_->setFocusPolicy(Qt::NoFocus);
    fontPicker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fontPicker_->setMinimumContentsLength(6);
    text->addWidget(fontPicker_);
    connect(fontPicker_, &QComboBox::activated, this, [this](int) {
        const QString chosen = fontPicker_->currentText();
        // Same guard as for the style: picking the remembered family again sends no command.
        if (chosen == fontFamily_) return;
        fontFamily_ = chosen;
        controller_.setFontFamily(chosen);
    });
    text->addWidget(fieldLabel(QStringLiteral("Size"), content));
    auto* sizeRow = new QHBoxLayout();
    sizeRow->setSpacing(6);
    QToolButton* smaller = panelButton(QStringLiteral("\u2212"), QStringLiteral("Decrease font size"), content);
    QToolButton* larger = panelButton(QStringLiteral("+"), QStringLiteral("Increase font size"), content);
    // One click is a step of one point. The panel applies no limit of its own and leaves the
    // resulting size to the controller.
    connect(smaller, &QToolButton::clicked, this, [this] { controller_.nudgeFontSize(-1); });
    connect(larger, &QToolButton::clicked, this, [this] { controller_.nudgeFontSize(1); });
    sizeRow->addWidget(smaller);
    sizeRow->addWidget(larger);
    text->addLayout(sizeRow);

    // STYLE
    QVBoxLayout* style = section(column, QStringLiteral("STYLE"), content);
    auto* traits = new QHBoxLayout();
    traits->setSpacing(6);
    // The first character of glyph is also the key for the button: it decides how the button's own
    // letter is drawn and which command a click runs. Two entries must not start with the same
    // character.
    struct Trait {
        const char* glyph;
        const char* label;
    };
    const Trait traitButtons[] = {{"B", "Bold"}, {"I", "Italic"}, {"U", "Underline"}, {"S", "Strikethrough"}};
    for (const Trait& t : traitButtons) {
        QToolButton* b = panelButton(QString::fromLatin1(t.glyph), QString::fromLatin1(t.label), content);
        QFont f = kitFont(13, t.glyph[0] == 'B' ? QFont::Bold : QFont::Normal);
        f.setItalic(t.glyph[0] == 'I');
        f.setUnderline(t.glyph[0] == 'U');
        f.setStrikeOut(t.glyph[0] == 'S');
        b->setFont(f);
        // Copied so that the handler does not depend on the local array, which is gone once the
        // constructor returns.
        const char g = t.glyph[0];
        connect(b, &QToolButton::clicked, this, [this, g] {
            if (g == 'B') controller_.toggleTrait(ReportEditorController::kBoldMask);
            else if (g == 'I') controller_.toggleTrait(ReportEditorController::kItalicMask);
            else if (g == 'U') controller_.toggleUnderline();
            else controller_.toggleStrikethrough();
        });
        traits->addWidget(b);
    }
    style->addLayout(traits);

    // COLOR
    QVBoxLayout* colour = section(column, QStringLiteral("COLOR"), content);
    auto* swatches = new QHBoxLayout();
    swatches->setSpacing(10);
    for (const auto& [name, value] : palette()) {
        auto* swatch = new Swatch(value, name, content);
        // The colour is copied into the handler under a new name, because a structured binding
        // cannot be captured directly before C++20.
        connect(swatch, &QToolButton::clicked, this, [this, c = value] { controller_.setTextColor(c); });
        swatches->addWidget(swatch);
    }
    // The stretch takes the spare width and keeps the fixed-size swatches together at the left.
    swatches->addStretch(1);
    colour->addLayout(swatches);

    // ALIGNMENT
    QVBoxLayout* align = section(column, QStringLiteral("ALIGNMENT"), content);
    auto* aligns = new QHBoxLayout();
    aligns->setSpacing(6);
    const std::pair<const char*, const char*> alignButtons[] = {
        {"\u2261\u2190", "Align left"}, {"\u2261", "Align center"}, {"\u2192\u2261", "Align right"}, {"\u2022\u2014", "Bulleted list"}};
    int index = 0;
    for (const auto& [glyph, label] : alignButtons) {
        // The glyphs lie outside Latin-1 and are decoded as UTF-8; the labels are plain ASCII.
        QToolButton* b = panelButton(QString::fromUtf8(glyph), QString::fromLatin1(label), content);
        // The position in the array selects the command in the switch below, so both must keep the
        // same order. Align right, for example, is entry 2 and reaches case 2, while entry 3, the
        // bulleted list, falls to the default.
        const int which = index++;
        connect(b, &QToolButton::clicked, this, [this, which] {
            switch (which) {
            case 0: controller_.setAlignment(Qt::AlignLeft); break;
            case 1: controller_.setAlignment(Qt::AlignHCenter); break;
            case 2: controller_.setAlignment(Qt::AlignRight); break;
            default: controller_.insertBulletedLine(); break;
            }
        });
        aligns->addWidget(b);
    }
    align->addLayout(aligns);

    // SPACING
    QVBoxLayout* spacing = section(column, QStringLiteral("SPACING"), content);
    spacing->addWidget(fieldLabel(QStringLiteral("Line height"), content));
    auto* heights = new QHBoxLayout();
    heights->setSpacing(6);
    const std::pair<const char*, double> heightButtons[] = {{"Tight", 1.0}, {"Normal", 1.3}, {"Wide", 1.6}};
    for (const auto& [label, multiple] : heightButtons) {
        QToolButton* b = panelButton(QString::fromLatin1(label), QString::fromLatin1(label), content);
        // No last choice is kept here, unlike in the pickers, so every click sends its multiple
        // again.
        connect(b, &QToolButton::clicked, this, [this, m = multiple] { controller_.setLineSpacing(m); });
        heights->addWidget(b);
    }
    spacing->addLayout(heights);

    // TABLE RULES
    QVBoxLayout* rules = section(column, QStringLiteral("TABLE RULES"), content);
    auto* ruleNote = fieldLabel(QStringLiteral("For the table at the cursor"), content);
    ruleNote->setWordWrap(true);
    rules->addWidget(ruleNote);
    auto* ruleRow = new QHBoxLayout();
    ruleRow->setSpacing(6);
    const std::pair<const char*, TableRules> ruleButtons[] = {
        {"APA", TableRules::apa}, {"Grid", TableRules::grid}, {"None", TableRules::none}};
    for (const auto& [label, kind] : ruleButtons) {
        QToolButton* b = panelButton(QString::fromLatin1(label), QStringLiteral("Table rules: ") + QString::fromLatin1(label),
                                     content);
        // The panel does not check whether the cursor is in a table; the click is always passed
        // on.
        connect(b, &QToolButton::clicked, this, [this, k = kind] { controller_.setTableRules(k); });
        ruleRow->addWidget(b);
    }
    rules->addLayout(ruleRow);
    // Takes the spare height, so the sections stay packed at the top of a tall window.
    column->addStretch(1);
    // The content is handed to the scroll page last, when all sections are in place.
    page->replaceContent(content);
}

void ReportFormatInspector::paintEvent(QPaintEvent*) {
    // The colour is looked up on every paint instead of being stored, so a repaint uses whatever
    // the palette gives at that moment.
    QPainter p(this);
    p.fillRect(rect(), Palette::studioCard(this));
}

}  // namespace zentra
