/*
 * Builds the about dialog: a picture of a module drawn in code, set beside the program's name,
 * version, maker and a clickable web link, with an Ok button. TClickLabel turns a left-button
 * release inside the label into a call of a stored function, and the link uses it to open the web
 * address with the desktop's handler. DrawModulePicture paints onto a white pixmap in a fixed
 * order: rail, housing, terminal blocks, name plate, then two rows of lights, so each later shape
 * lies over the earlier ones. The constructor makes all the widgets first and calls FormCreate
 * last, which appends the version to the label's text.
 */
#include "About.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

namespace dx {
namespace {

// A label that acts on a click of the left mouse button.
class TClickLabel : public QLabel {
  public:
    // onClick must hold a callable, since the release handler calls it without a check and an
    // empty std::function throws std::bad_function_call.
    TClickLabel(const QString& text, std::function<void()> onClick, QWidget* parent)
        : QLabel(text, parent), onClick_(std::move(onClick)) {}

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release point is checked against rect(), so a press that is dragged off the label
        // before it is released does not fire.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick_();
        // The base handler still runs after the callback, so QLabel's own handling of the release
        // is kept.
        QLabel::mouseReleaseEvent(event);
    }

  private:
    std::function<void()> onClick_;
};

// A row of n screw terminals across the body, at height y.
void DrawTerminals(QPainter& p, const QRectF& body, qreal y, int n) {
    // Each terminal sits in the middle of one of n equal slots and n must be above zero; for a
    // body 57.6 wide and n = 6, step is 9.6, the centres lie 4.8, 14.4, … from the left and the
    // radius is about 3.07.
    const qreal step = body.width() / n;
    for (int i = 0; i < n; ++i) {
        const QPointF c(body.left() + step * (i + 0.5), y);
        p.setBrush(QColor(200, 200, 200));
        p.drawEllipse(c, step * 0.32, step * 0.32);
        // The short line across each circle draws the screw's slot.
        p.drawLine(c - QPointF(step * 0.2, 0), c + QPointF(step * 0.2, 0));
    }
}

// A row of four light-emitting diodes with their labels above.
void DrawLeds(QPainter& p, const QRectF& body, qreal y, const QColor& on, const QString& name,
              int lit) {
    // Six slots across the body, with the four lights in slots 1 to 4 and one slot left empty at
    // each side; for width 57.6 the centres lie 14.4, 24, 33.6 and 43.2 from the left.
    const qreal step = body.width() / 6;
    QFont font = p.font();
    // At least 6 px, so a small picture keeps a readable label; step 9.6 gives int(5.28) = 5,
    // raised to 6.
    font.setPixelSize(qMax(6, int(step * 0.55)));
    p.setFont(font);
    // The label fills a band from 1.3 to 0.5 steps above the lights' centre line.
    p.drawText(QRectF(body.left(), y - step * 1.3, body.width(), step * 0.8), Qt::AlignCenter,
               name);
    for (int i = 0; i < 4; ++i) {
        const QPointF c(body.left() + step * (i + 1.5), y);
        // Bit i of lit lights light i, counted from the left, so 0b0101 lights the first and
        // third.
        p.setBrush(lit & (1 << i) ? on : QColor(90, 90, 90));
        p.drawEllipse(c, step * 0.22, step * 0.22);
    }
}

} // namespace

// Every coordinate is a fraction of width or height, so the picture scales with the pixmap; at
// 96×128 the body starts at (19.2, 7.68) and is 57.6 by 112.64.
QPixmap DrawModulePicture(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // One outline pen for all shapes until the name plate's text.
    p.setPen(QPen(QColor(60, 60, 60), 1.2));

    // The mounting rail behind the module.
    const QRectF rail(0, height * 0.46, width, height * 0.1);
    p.setBrush(QColor(170, 175, 180));
    p.drawRect(rail);

    // The module's housing.
    const QRectF body(width * 0.2, height * 0.06, width * 0.6, height * 0.88);
    QPainterPath housing;
    housing.addRoundedRect(body, width * 0.05, width * 0.05);
    p.setBrush(QColor(236, 238, 240));
    p.drawPath(housing);

    // Terminal blocks at the top (inputs) and the bottom (outputs).
    const QRectF top(body.left(), body.top(), body.width(), body.height() * 0.14);
    // The bottom block is the lowest 14% of the body, mirroring the top one.
    const QRectF bottom(body.left(), body.bottom() - body.height() * 0.14, body.width(),
                        body.height() * 0.14);
    p.setBrush(QColor(40, 110, 60));
    p.drawRect(top);
    p.drawRect(bottom);
    // Terminals are drawn after both blocks so that they lie over them.
    DrawTerminals(p, body, top.center().y(), 6);
    DrawTerminals(p, body, bottom.center().y(), 6);

    // The front: name plate and the input and output lights.
    p.setBrush(QColor(20, 70, 140));
    const QRectF plate(body.left() + body.width() * 0.1, body.top() + body.height() * 0.2,
                       body.width() * 0.8, body.height() * 0.13);
    p.drawRect(plate);
    QFont font = p.font();
    font.setBold(true);
    // At least 7 px, else 60% of the plate's height: at 96×128 the plate is 14.64 high, giving 8
    // px.
    font.setPixelSize(qMax(7, int(plate.height() * 0.6)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(plate, Qt::AlignCenter, "DX-61x");
    // The pen goes back to grey after the white name, so the lights' outlines and labels are not
    // drawn white.
    p.setPen(QPen(QColor(60, 60, 60), 1.0));
    // "DIN" at half the body's height in green with bits 0 and 2 lit; "DOUT" at 70% in orange with
    // bits 0 and 1 lit.
    DrawLeds(p, body, body.top() + body.height() * 0.5, QColor(40, 200, 60), "DIN", 0b0101);
    DrawLeds(p, body, body.top() + body.height() * 0.7, QColor(250, 150, 20), "DOUT", 0b0011);
    return pixmap;
}

TFormOProgramu::TFormOProgramu(QWidget* owner) : QDialog(owner) {
    setObjectName("FormOProgramu");
    setWindowTitle(tr(" O programu"));

    // The picture on a white panel at the left.
    auto* panel = new QWidget(this);
    panel->setObjectName("Panel1");
    // Auto-fill with a white palette gives the panel a white background while the rest of the
    // dialog keeps its own.
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    Image1 = new QLabel(panel);
    Image1->setObjectName("Image1");
    // Drawn once, at construction, at a fixed 96×128.
    Image1->setPixmap(DrawModulePicture(96, 128));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(8, 8, 8, 8);
    panelLayout->addWidget(Image1);

    Label1 = new QLabel("W_DX610", this);
    Label1->setObjectName("Label1");
    QFont nameFont = font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.6);
    Label1->setFont(nameFont);

    LabelVersion = new QLabel(tr("Verze  "), this);
    LabelVersion->setObjectName("LabelVersion");
    Label3 = new QLabel("Ravelin spol. s r. o.", this);
    Label3->setObjectName("Label3");

    // The link shows the address's host and path without its scheme; the lambda captures this, and
    // the label, a child of the dialog, is destroyed with it.
    Label5 = new TClickLabel(
        QUrl(kWebAddress).host() + QUrl(kWebAddress).path(), [this] { Label5Click(); }, this);
    Label5->setObjectName("Label5");
    Label5->setCursor(Qt::PointingHandCursor);
    QFont linkFont = font();
    linkFont.setUnderline(true);
    Label5->setFont(linkFont);
    QPalette blue = Label5->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label5->setPalette(blue);

    Button1 = new QPushButton(tr("Ok"), this);
    Button1->setObjectName("Button1");
    // As the default button, Ok is pressed by Enter.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TFormOProgramu::Button1Click);

    auto* texts = new QVBoxLayout;
    texts->addWidget(Label1);
    texts->addWidget(LabelVersion);
    texts->addSpacing(12);
    texts->addWidget(Label3);
    texts->addWidget(Label5);
    texts->addStretch(1);
    texts->addWidget(Button1, 0, Qt::AlignRight);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(panel);
    layout->addSpacing(8);
    layout->addLayout(texts);
    // A fixed size: the box cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // FormCreate needs LabelVersion, so it runs after the widgets exist; a second call would
    // append the version again.
    FormCreate();
}

void TFormOProgramu::FormCreate() {
    // Untranslated, "Verze  " with kVersionText "3.00" gives "Verze  3.00".
    LabelVersion->setText(LabelVersion->text() + kVersionText);
}

void TFormOProgramu::Label5Click() {
    // A failure of the desktop's handler (no browser) is not reported.
    QDesktopServices::openUrl(QUrl(kWebAddress));
}

void TFormOProgramu::Button1Click() {
    accept();
}

} // namespace dx
