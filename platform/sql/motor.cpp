/*
 * Builds the table of engines from one list file and looks an engine up by driver name, Qt driver
 * or connection text. Each search walks the table in list order and the first match wins, so
 * reordering the list can change which engine answers.
 */
#include "platform/sql/motor.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"

namespace rtl {

#define CNM_MOTOR(funcion) const IMotor &funcion();
#include "platform/sql/motores/lista.h"
#undef CNM_MOTOR

SConnectionSettings IMotor::AjustesDeTexto(const QString &pStTexto) const
{
    SConnectionSettings s;
    s.DriverName = Nombres().constFirst();
    s.Database = pStTexto;
    return s;
}

const QList<const IMotor *> &Motores()
{
#define CNM_MOTOR(funcion) &funcion(),
    // Filled on the first call and kept; it holds addresses, so each listed function must return
    // an object that outlives it.
    static const QList<const IMotor *> lista{
#include "platform/sql/motores/lista.h"
    };
#undef CNM_MOTOR
    return lista;
}

namespace {

const IMotor *buscar(const QString &pStDriver)
{
    // " mssql " is looked up as "MSSQL"; the comparison is case-sensitive, so Nombres() must give
    // upper case.
    QString d = Trim(pStDriver).toUpper();
    if (d.isEmpty())
        d = QStringLiteral("SQLITE");
    for (const IMotor *m : Motores())
        if (m->Nombres().contains(d))
            return m;
    return nullptr;
}

} // namespace

const IMotor &MotorDe(const QString &pStDriver)
{
    if (const IMotor *m = buscar(pStDriver))
        return *m;
    QStringList nombres;
    for (const IMotor *m : Motores())
        nombres << m->Nombres();
    // Split off so the message ends "A, B y C".
    const QString ultimo = nombres.takeLast();
    throw EDatabaseError(T("Controlador de base de datos desconocido: '%1' (se admiten %2 y %3)")
                             .arg(pStDriver, nombres.join(QStringLiteral(", ")), ultimo));
}

const IMotor *BuscarMotor(const QString &pStDriver) { return buscar(pStDriver); }

const IMotor *MotorDeQt(const QString &pStDriverQt)
{
    for (const IMotor *m : Motores())
        if (m->DriverQt() == pStDriverQt)
            return m;
    return nullptr;
}

const IMotor &MotorDeTexto(const QString &pStTexto)
{
    for (const IMotor *m : Motores())
        if (m->Reconoce(pStTexto))
            return *m;
    // An empty name resolves to SQLITE in buscar.
    return MotorDe(QString());
}

} // namespace rtl
