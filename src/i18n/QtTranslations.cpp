/*
 * Maps a language identifier to Qt catalogue names and installs the first catalogue that exists
 * and loads from a folder. The installed translator lives in one function-local static, so each
 * call first removes the previous one; when no candidate loads, Qt's built-in English stays.
 */
#include "i18n/QtTranslations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTranslator>

#include <memory>

namespace i18n {

namespace {

// The program's ten languages; other identifiers keep Qt's English.
struct QtLanguage
{
    std::uint32_t languageId;
    const char *catalogues; // names separated by spaces, best first
};

constexpr QtLanguage kQtLanguages[] = {
    {1031, "de"}, {1034, "es"}, {1035, "fi"}, {1036, "fr"}, {1040, "it"},
    {1043, "nl"}, {1045, "pl"}, {1053, "sv"}, {2070, "pt_PT pt pt_BR"},
};

// The catalogue installed now; replaced on every change.
std::unique_ptr<QTranslator> &Installed()
{
    // Owns the translator whose raw pointer QCoreApplication holds while it is installed.
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

} // namespace

QStringList QtCatalogueLanguages(std::uint32_t languageId)
{
    for (const QtLanguage &language : kQtLanguages) {
        if (language.languageId == languageId)
            return QString::fromLatin1(language.catalogues).split(QLatin1Char(' '));
    }
    return {};
}

QString UseQtTranslations(std::uint32_t languageId, const QString &folder)
{
    std::unique_ptr<QTranslator> &installed = Installed();
    if (installed) {
        // Removed before reset, so the application never holds a pointer to a destroyed
        // translator.
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    for (const QString &language : QtCatalogueLanguages(languageId)) {
        const QString file = folder + QStringLiteral("/qtbase_") + language + QStringLiteral(".qm");
        // A missing file moves on to the next candidate: for 2070 without pt_PT, "pt" and then
        // "pt_BR" are tried.
        if (!QFileInfo::exists(file))
            continue;
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(file))
            continue;
        QCoreApplication::installTranslator(translator.get());
        // Moving the unique_ptr keeps the same object, so the pointer just installed stays valid.
        installed = std::move(translator);
        return language;
    }
    return {};
}

} // namespace i18n
