// The About box: layout, the texts ShowOK fills in the current language, modality and Close.
#include "ui/FrmAbout.h"

#include "shell/Settings.h"
#include "i18n/HashLangFileStorage.h"
#include "i18n/LangManager.h"
#include "i18n/TranslateText.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs ShowOK; while the box is open, inspect() sees it, then Close is pressed.
int ShowAndClose(TFrmAbout &box, const std::function<void()> &inspect)
{
    bool inspected = false;
    // ShowOK blocks in its modal loop, so this zero-delay call runs inside that loop. WaitUntil
    // then handles events in a nested loop until the box is shown.
    QTimer::singleShot(0, &box, [&] {
        // If the box is not visible within WaitUntil's default 5 s, nothing is clicked, and the
        // guard below ends the dialog instead.
        if (!testsupport::WaitUntil([&] { return box.isVisible(); }))
            return;
        inspect();
        inspected = true;
        box.btnOK->click();
    });
    // Closes the box even when the inspection failed, so the test cannot hang.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &box, [&] { box.reject(); });
    // Ten seconds is longer than WaitUntil's 5 s default, so the normal path reaches the Close
    // click first.
    guard.start(10000);
    // The guard is a local timer destroyed on return, so a late timeout cannot hit a later opening
    // of the same box.
    const int result = box.ShowOK();
    EXPECT_TRUE(inspected) << "the box never became visible";
    return result;
}

class AboutBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resets the global options so each test starts from defaults, since some tests change
        // ApplicationCaption.
        GlobalOption = TGlobalOption{};
        GlobalOption.Title = kProductTitle;
        GlobalOption.ApplicationCaption = QStringLiteral("RE Zevuvuro");
    }
    // Uninstalls the manager before the fixture's manager member is destroyed, so no later code
    // sees a pointer to it.
    void TearDown() override { SetTranslationManager(nullptr); }

    // Installs a language whose file holds entries (the data module's storage and manager in
    // miniature).
    void LoadLanguage(const QString &id, const QString &entries)
    {
        ASSERT_TRUE(root.isValid());
        // One folder per language id under the language path, each holding the file named by
        // SetFileName below.
        QDir().mkpath(root.path() + u'/' + id);
        QFile file(root.path() + u'/' + id + QStringLiteral("/KELO_HB_METER.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is a !LanguageID line followed by key=value entries, all joined with CRLF and
        // encoded as UTF-8 behind the leading raw bytes.
        file.write("\xEF\xBB\xBF" + (QStringLiteral("!LanguageID=") + id + QStringLiteral("\r\n") + entries).toUtf8());
        file.close();
        storage.SetAutoDetect(true);
        storage.SetFileName(QStringLiteral("KELO_HB_METER.txt"));
        storage.SetLanguagePath(root.path());
        storage.DetectLanguages();
        // The current index is looked up by the numeric id, so a second LoadLanguage with another
        // id switches the language.
        manager.SetCurrentLanguageIndex(FindHSFileLanguageIndex(storage, id.toInt()));
        SetTranslationManager(&manager);
    }

    QTemporaryDir root;
    THashLangFileStorage storage;
    // Declared after storage, so the manager is built with an existing storage and destroyed
    // before it.
    TLangManager manager{&storage};
};

} // namespace

TEST_F(AboutBox, ComponentsHaveTheirNamesPlacesAndLook)
{
    TFrmAbout box;
    EXPECT_EQ(box.objectName(), QStringLiteral("FrmAbout"));
    EXPECT_STREQ(box.metaObject()->className(), "TFrmAbout");
    EXPECT_EQ(box.size(), QSize(518, 301));
    // Equal minimum and maximum sizes pin the box at 518 x 301.
    EXPECT_EQ(box.minimumSize(), box.maximumSize()) << "the box must not be resizable";

    EXPECT_EQ(box.Panel1->objectName(), QStringLiteral("Panel1"));
    EXPECT_EQ(box.Panel1->geometry(), QRect(8, 8, 502, 241));
    EXPECT_EQ(box.Panel1->frameShape(), QFrame::Panel);
    EXPECT_EQ(box.Panel1->frameShadow(), QFrame::Sunken);

    EXPECT_EQ(box.ImgLogo->parentWidget(), box.Panel1);
    EXPECT_EQ(box.ImgLogo->geometry(), QRect(8, 8, 177, 60));

    EXPECT_EQ(box.lblTitle->parentWidget(), box.Panel1);
    EXPECT_EQ(box.lblTitle->geometry(), QRect(224, 8, 265, 76));
    EXPECT_TRUE(box.lblTitle->wordWrap());
    EXPECT_TRUE(box.lblTitle->font().bold());
    EXPECT_EQ(box.lblTitle->font().pixelSize(), 19);
    EXPECT_EQ(box.lblTitle->palette().color(QPalette::WindowText), QColor(Qt::blue));

    EXPECT_EQ(box.lblVersion->pos(), QPoint(224, 85));
    EXPECT_EQ(box.lblVersion->font().pixelSize(), 13);
    EXPECT_FALSE(box.lblVersion->font().bold());
    EXPECT_EQ(box.lblVersion->palette().color(QPalette::WindowText), QColor(Qt::blue));

    EXPECT_EQ(box.lblWarning->geometry(), QRect(15, 110, 474, 65));
    EXPECT_TRUE(box.lblWarning->wordWrap());
    EXPECT_EQ(box.lblWarning->font().pixelSize(), 13);
    EXPECT_EQ(box.lblWarning->palette().color(QPalette::WindowText), QColor(Qt::blue));

    EXPECT_EQ(box.btnOK->parentWidget(), &box);
    EXPECT_EQ(box.btnOK->geometry(), QRect(360, 261, 150, 28));
    EXPECT_EQ(box.btnOK->font().pixelSize(), 11);
    EXPECT_EQ(box.btnOK->palette().color(QPalette::ButtonText), QColor(Qt::black));
}

TEST_F(AboutBox, LogoIsOurPictureAndDrawsSomething)
{
    TFrmAbout box;
    ASSERT_TRUE(box.ImgLogo->IsValid()) << "the logo resource is missing or broken";
    EXPECT_EQ(box.ImgLogo->sizeHint(), QSize(177, 60));

    // Drawn at three times its size it still has coloured pixels (the drawing, or the build's
    // 3x picture of it, not an empty canvas).
    const QImage image = box.ImgLogo->Picture(QSize(177 * 3, 60 * 3));
    // Every third pixel is sampled in each direction; the 531 x 180 image gives 177 * 60 = 10620
    // samples, of which more than 500 must be not fully transparent.
    int opaque = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            opaque += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    EXPECT_GT(opaque, 500);
}

TEST_F(AboutBox, ShowOkFillsEnglishTextsAndIsModal)
{
    // With no manager installed, the English texts are shown untranslated.
    SetTranslationManager(nullptr);
    TFrmAbout box;
    const int result = ShowAndClose(box, [&] {
        EXPECT_TRUE(box.isModal());
        EXPECT_EQ(box.lblTitle->text(), QStringLiteral("Pellion Hb Hemoglobin Data Transfer Software"));
        // No blank after the colon (unlike the status bar's "Version: 1.0.0").
        EXPECT_EQ(box.lblVersion->text(), QStringLiteral("Version:1.0.0"));
        EXPECT_EQ(box.windowTitle(), QStringLiteral("About..."));
        EXPECT_EQ(box.btnOK->text(), QStringLiteral("Close"));
        EXPECT_EQ(box.lblWarning->text(), TFrmAbout::LegalWarningText());
        EXPECT_FALSE(box.lblWarning->text().isEmpty());
    });
    // The Close button accepts the dialog, and accepting also hides it.
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(box.isVisible());
}

TEST_F(AboutBox, TitleIsTheProductTitleNotTheWindowCaption)
{
    SetTranslationManager(nullptr);
    // A different caption shows that lblTitle does not follow ApplicationCaption.
    GlobalOption.ApplicationCaption = QStringLiteral("My Meter");
    TFrmAbout box;
    ShowAndClose(box, [&] { EXPECT_EQ(box.lblTitle->text(), kProductTitle); });
}

TEST_F(AboutBox, EnglishTextsFitTheirLabels)
{
    SetTranslationManager(nullptr);
    TFrmAbout box;
    ShowAndClose(box, [&] {
        // heightForWidth at the label's own width is the height the wrapped text needs; it must
        // not exceed the label's fixed height.
        EXPECT_LE(box.lblWarning->heightForWidth(box.lblWarning->width()), box.lblWarning->height())
            << "the warning is cut off at the bottom";
        EXPECT_LE(box.lblTitle->heightForWidth(box.lblTitle->width()), box.lblTitle->height());
        EXPECT_LE(box.lblVersion->sizeHint().width(), box.lblVersion->width());
    });
}

TEST_F(AboutBox, EveryOpeningTakesTheCurrentLanguage)
{
    // The keys are the English texts themselves, including the whole legal warning and the product
    // title.
    LoadLanguage(QStringLiteral("1031"),
                 QStringLiteral("Version=Fassung\r\nAbout=Info\r\nClose=Schließen\r\n") +
                     TFrmAbout::LegalWarningText() + QStringLiteral("=Achtung: urheberrechtlich geschützt.\r\n") +
                     kProductTitle + QStringLiteral("=Pellion Hb Hämoglobin-Datenübertragung\r\n"));
    TFrmAbout box;
    ShowAndClose(box, [&] {
        EXPECT_EQ(box.lblTitle->text(), QStringLiteral("Pellion Hb Hämoglobin-Datenübertragung"));
        // The translated word is followed by the colon and the version, as in English.
        EXPECT_EQ(box.lblVersion->text(), QStringLiteral("Fassung:1.0.0"));
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Info..."));
        EXPECT_EQ(box.btnOK->text(), QStringLiteral("Schließen"));
        EXPECT_EQ(box.lblWarning->text(), QStringLiteral("Achtung: urheberrechtlich geschützt."));
    });

    // The language changes while the box is closed; the next opening shows the new one.
    LoadLanguage(QStringLiteral("1045"), QStringLiteral("Version=Wersja\r\nAbout=O programie\r\nClose=Zamknij\r\n"));
    ShowAndClose(box, [&] {
        EXPECT_EQ(box.lblVersion->text(), QStringLiteral("Wersja:1.0.0"));
        EXPECT_EQ(box.windowTitle(), QStringLiteral("O programie..."));
        EXPECT_EQ(box.btnOK->text(), QStringLiteral("Zamknij"));
        // No entry for these: the English texts.
        EXPECT_EQ(box.lblTitle->text(), kProductTitle);
        EXPECT_EQ(box.lblWarning->text(), TFrmAbout::LegalWarningText());
    });
}

TEST_F(AboutBox, ClosingWithTheWindowButtonEndsShowOkToo)
{
    SetTranslationManager(nullptr);
    TFrmAbout box;
    QTimer::singleShot(0, &box, [&] {
        // There is no guard timer here; if the box never shows, close() still runs after WaitUntil
        // gives up.
        testsupport::WaitUntil([&] { return box.isVisible(); });
        // close() acts like the window's close button; ShowOK must then return Rejected.
        box.close();
    });
    EXPECT_EQ(box.ShowOK(), QDialog::Rejected);
    EXPECT_FALSE(box.isVisible());
}
