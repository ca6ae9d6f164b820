#include "ui/TImageList.h"

// Outside any namespace, as the resource initialiser requires. Called before the first look-up
// so that the linker keeps the images of this static library.
static void InitialiseUiResources()
{
    Q_INIT_RESOURCE(ui);
}

TImageList::TImageList(QObject *owner)
    : QObject(owner)
{
    setObjectName(QStringLiteral("MainToolBarImg"));
    InitialiseUiResources();
    images_.resize(kImageCount);
    for (int index = 0; index < kImageCount; ++index) {
        const QString path = ImagePath(index);
        if (!path.isEmpty())
            images_[static_cast<std::size_t>(index)] = QIcon(path);
    }
}

QIcon TImageList::Icon(int index) const
{
    if (index < 0 || index >= Count())
        return QIcon();
    return images_[static_cast<std::size_t>(index)];
}

QString TImageList::ImagePath(int index)
{
    // The drawing itself where SVG can be drawn, else the build's PNG of it (with its @2x and
    // @3x files beside it for dense screens).
#ifdef KELO_HAVE_QT_SVG
    const QString suffix = QStringLiteral(".svg");
#else
    const QString suffix = QStringLiteral(".png");
#endif
    switch (index) {
    case kStart: return QStringLiteral(":/ui/icons/start") + suffix;
    case kClear: return QStringLiteral(":/ui/icons/clear") + suffix;
    case kExportExcel: return QStringLiteral(":/ui/icons/excel") + suffix;
    case kExportCSV: return QStringLiteral(":/ui/icons/csv") + suffix;
    case kExit: return QStringLiteral(":/ui/icons/exit") + suffix;
    case kStop: return QStringLiteral(":/ui/icons/stop") + suffix;
    default: return QString();
    }
}
