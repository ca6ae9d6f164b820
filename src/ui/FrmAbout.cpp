/*
 * Builds and shows the About box: a fixed-size modal dialog holding a sunken panel with the logo,
 * the title, version, warning and company lines, and a Close button below the panel. The
 * constructor lays out every child at fixed pixel positions and gives each an object name, and
 * ShowOK fills the translated texts each time before opening. TLogoImage has two builds: with SVG
 * support it renders the vector drawing, and without it it scales down the 3x PNG. In both, the
 * picture is drawn into whatever rectangle it is given.
 */
#include "ui/FrmAbout.h"

#include "shell/Settings.h"
#include "i18n/TextKeys.h"
#include "i18n/TranslateText.h"
#include "ui/TranslationWalk.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QImage>
#include <QPainter>
#ifdef KELO_HAVE_QT_SVG
#include <QSvgRenderer>
#endif

TFrmAbout *FrmAbout = nullptr;

namespace {

constexpr int kClientWidth = 518;
constexpr int kClientHeight = 301;

// The box's fonts stand for MS Sans Serif: the platform's GUI font family at a pixel height.
QFont BoxFont(int pixelHeight, bool bold)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

// Sets both WindowText and ButtonText, so the same helper colours labels (blue) and the button
// (black).
void SetTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

QLabel *MakeLabel(QWidget *parent, const char *name, int pixelHeight, bool bold, bool wordWrap)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(BoxFont(pixelHeight, bold));
    SetTextColour(label, QColor(0, 0, 255));
    label->setWordWrap(wordWrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

// The logo lives in this library's resources; a static library must register them itself.
static void InitAboutResources()
{
    Q_INIT_RESOURCE(about);
}

TFrmAbout::TFrmAbout(QWidget *parent)
    : QDialog(parent)
{
    InitAboutResources();
    setObjectName(QStringLiteral("FrmAbout"));
    // A dialog border with no size grip and no maximise button; the client area is fixed.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The panel leaves an 8-pixel margin on each side: 8 + 502 + 8 = 518.
    setFixedSize(kClientWidth, kClientHeight);
    setSizeGripEnabled(false);
    setModal(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setGeometry(8, 8, 502, 241);

    ImgLogo = new TLogoImage(QStringLiteral(":/about/KeloLogo"), Panel1);
    ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
    // Takes the logo's own size from sizeHint, which falls back to 177 x 60 when the picture
    // cannot be read, so the layout stays the same.
    ImgLogo->setGeometry(QRect(QPoint(8, 8), ImgLogo->sizeHint()));

    lblTitle = MakeLabel(Panel1, "lblTitle", 19, true, true);
    lblTitle->setGeometry(224, 8, 265, 76);

    lblVersion = MakeLabel(Panel1, "lblVersion", 13, false, false);
    // Only positioned here; ShowOK sizes it to its text with adjustSize after setting that text.
    lblVersion->move(224, 85);

    lblWarning = MakeLabel(Panel1, "lblWarning", 13, false, true);
    lblWarning->setGeometry(15, 110, 474, 65);

    lblCompany = MakeLabel(Panel1, "lblCompany", 13, false, false);
    lblCompany->setGeometry(15, 200, 474, 20);
    // Set once, at construction; ShowOK never rewrites this line.
    lblCompany->setText(CompanyText());

    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setFont(BoxFont(11, false));
    SetTextColour(btnOK, QColor(0, 0, 0));
    // The right edge is 360 + 150 = 510, level with the panel's right edge (8 + 502), and the
    // bottom is 261 + 28 = 289, leaving 12 pixels below.
    btnOK->setGeometry(360, 261, 150, 28);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TFrmAbout::btnOKClick);
    // Called last, once every child exists under its object name.
    ui::AddForm(*this);
}

#ifdef KELO_HAVE_QT_SVG
TFrmAbout::TLogoImage::TLogoImage(const QString &resource, QWidget *parent)
    : QWidget(parent), renderer_(new QSvgRenderer(resource + QStringLiteral(".svg"), this))
{
}

bool TFrmAbout::TLogoImage::IsValid() const
{
    return renderer_->isValid();
}

QSize TFrmAbout::TLogoImage::sizeHint() const
{
    return renderer_->isValid() ? renderer_->defaultSize() : QSize(177, 60);
}

void TFrmAbout::TLogoImage::Draw(QPainter &painter, const QRectF &target) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    renderer_->render(&painter, target);
}
#else
TFrmAbout::TLogoImage::TLogoImage(const QString &resource, QWidget *parent)
    : QWidget(parent), largest_(resource + QStringLiteral("@3x.png")),
      size_(QImage(resource + QStringLiteral(".png")).size())
{
}

bool TFrmAbout::TLogoImage::IsValid() const
{
    // Both files must load: one gives the drawn pixels, the other the size.
    return !largest_.isNull() && size_.isValid();
}

QSize TFrmAbout::TLogoImage::sizeHint() const
{
    return IsValid() ? size_ : QSize(177, 60);
}

void TFrmAbout::TLogoImage::Draw(QPainter &painter, const QRectF &target) const
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scales the 3x picture down into the target, smoothly, so dense screens still get enough
    // pixels.
    painter.drawImage(target, largest_);
}
#endif

QImage TFrmAbout::TLogoImage::Picture(QSize size) const
{
    // Filled transparent first, so whatever the drawing leaves uncovered stays clear instead of
    // holding uninitialised pixels.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Draw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

void TFrmAbout::TLogoImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Stretches the logo over the widget's whole rectangle, whatever size its geometry gives it.
    Draw(painter, QRectF(rect()));
}

QString TFrmAbout::LegalWarningText()
{
    return TextKeys::kLegalWarning;
}

QString TFrmAbout::CompanyText()
{
    return QStringLiteral("KELO");
}

QString TFrmAbout::VersionNumber()
{
    // The version string the build defines; it is also handed to the support file.
    return QStringLiteral(KELO_VERSION);
}

int TFrmAbout::ShowOK()
{
    // Every text is set again at each opening, so a language chosen since the last opening appears
    // now.
    lblTitle->setText(TranslateText(GlobalOption.Title));
    lblVersion->setText(TranslateText(TextKeys::kVersion) + QStringLiteral(":") + VersionNumber());
    lblVersion->adjustSize();
    lblWarning->setText(TranslateText(LegalWarningText()));
    setWindowTitle(TranslateText(TextKeys::kAbout) + QStringLiteral("..."));
    btnOK->setText(TranslateText(TextKeys::kClose));

    // Centred on the screen the box opens on.
    if (QScreen *screen = parentWidget() ? parentWidget()->screen() : QApplication::primaryScreen()) {
        // For example, an available area of 1920 x 1040 at (0,0) has centre (959,519); minus half
        // the box (259,150) the box goes to (700,369).
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // Blocks until the box closes; Close calls accept, so the result is then QDialog::Accepted.
    return exec();
}

void TFrmAbout::btnOKClick()
{
    accept();
}
