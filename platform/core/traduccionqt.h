#pragma once

#include <QLocale>

namespace rtl {

/// Qt's own texts (standard buttons, the file, print and page set-up dialogs, the question
/// before a file is replaced) in Spanish: qtbase_es of Qt's translations folder (Debian's
/// qt6-translations-l10n). Installed once per process, and not at all when Qt's texts are
/// translated already, by the host or an earlier call. Needs the application object; false
/// when no translation is there to install.
bool TraducirQt();

/// The locale of names and dates on screen: the default one when it is Spanish, else
/// Spanish of Colombia.
QLocale LocalEspanol();

} // namespace rtl
