#include "platform/core/traduccionqt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace rtl {

namespace {

// Set on the application object: the host and every module share it, whatever copy of this
// code each of them carries.
constexpr char Instalada[] = "cnmTraduccionQt";

bool YaTraducido()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app->property(Instalada).toBool())
        return true;
    // A host that installed Qt's texts of its own, in any language.
    return QCoreApplication::translate("QPlatformTheme", "Cancel") != QLatin1String("Cancel");
}

} // namespace

bool TraducirQt()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    if (YaTraducido())
        return true;
    auto *traductor = new QTranslator(app);
    if (!traductor->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete traductor;
        return false;
    }
    QCoreApplication::installTranslator(traductor);
    app->setProperty(Instalada, true);
    return true;
}

QLocale LocalEspanol()
{
    const QLocale actual;
    return actual.language() == QLocale::Spanish ? actual : QLocale(QLocale::Spanish, QLocale::Colombia);
}

} // namespace rtl
