#pragma once
// Qt's own texts in the program's language: the standard buttons of the message boxes, the
// file dialog, the context menus of text fields. They come from Qt's translation catalogues
// (qtbase_<language>.qm in platform::QtTranslationsFolder()), not from the language files.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace i18n {

// The catalogue names tried for a language identifier, best first ("de" for 1031; "pt_PT",
// "pt", then "pt_BR" for 2070, since Qt has Brazilian Portuguese only). Empty for English and
// for identifiers Qt's texts are not chosen for: Qt's built-in English then stays.
QStringList QtCatalogueLanguages(std::uint32_t languageId);

// Installs Qt's catalogue for languageId from folder into the application, in place of the one
// installed before (none for English, or when none of the candidates is there). Returns the
// language of the catalogue installed, or empty when Qt's built-in English texts are used.
// Call on the GUI thread with the application object alive.
QString UseQtTranslations(std::uint32_t languageId, const QString &folder);

} // namespace i18n
