/*
 * Fills the module's tables with a fixed demonstration: two companies, their payroll movements on
 * four process dates, countries and Colombian divisions, and logos drawn in code. Constant tables
 * of centres, employees, concepts and accounts feed Nomina, which appends movements to a TLibro in
 * whole cents; CargarMovimientos turns them into rows. No clock or random source takes part, so
 * Empresas and Resumen can rebuild the same books and state the counts without a database. The
 * tables must exist before loading. Cargar wraps CargarEnTransaccion in a transaction of its own,
 * while the latter works inside the caller's.
 */
#include "db/demo/bddemo.h"

#include "db/bdesquema.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace {

using rtl::T;

// Amounts are kept in whole cents until they are written, so that every date balances exactly.
using TCentavos = qint64;

constexpr TCentavos SalarioMinimo = 100000000;   // 2022: $1.000.000
constexpr TCentavos AuxilioTransporte = 11717200; // 2022: $117.172, up to two minimum wages
constexpr TCentavos ValorDesbordado = 100000000000000000; // $10^15: needs 18 digits of hundredths

const char *const UsuarioDemo = "DEMO";

// Expense accounts of a cost centre, debited for each item of the payroll.
struct TCuentasGasto
{
    // Filled by position, and all members share one type, so swapped accounts would compile
    // unnoticed. In GastoCorvena, "510506" is sueldo, "510527" auxilio and "510515" extras.
    const char *sueldo, *auxilio, *extras, *comisiones;
    const char *pension, *riesgos, *caja;
    const char *cesantias, *intereses, *prima, *vacaciones;
};

struct TCentro
{
    qint16 codigo;    // payroll cost centre (COD_CCOS)
    const char *cuenta; // accounting cost centre (CCO_RELA)
    // Points to a constant table that several centres may share; not owned.
    const TCuentasGasto *gasto;
    qint64 riesgo; // occupational risk rate in hundred-thousandths (class I 522, class III 2436)
};

struct TEmpleado
{
    qint64 cedula;
    // A position, not a centre code: 2 in the first company means the centre with code 201.
    int centro;        // index into the company's centres
    TCentavos sueldo;
    qint64 eps;
    qint64 fondo;
    // With 2, the employee is left out of January and February and first appears in March.
    int desde;         // index of the first process date with payroll
    // Indexed like FechasProceso(), so this array and comisiones need an entry for each date
    // there; adding a date means widening both.
    int horasExtra[4]; // daytime overtime hours per process date
    TCentavos comisiones[4];
};

struct TConceptos
{
    qint16 sueldo, auxilio, extras, comisiones, salud, pension, neto;
    qint16 aportePension, riesgos, caja, cesantias, intereses, prima, vacaciones;
};

// Liability accounts, credited; the pension fund's account takes both the deduction and the contribution.
struct TCuentasPasivo
{
    const char *salud, *pension, *neto, *riesgos, *caja, *cesantias, *intereses, *prima, *vacaciones;
};

// Declared ahead because TEmpresaDemo holds a pointer to a function that takes a TLibro.
struct TLibro;

// All that sets one company apart from another, so that Nomina serves both without asking which
// one it is working on. Initialised by position, like the structures inside it.
struct TEmpresaDemo
{
    qint16 codigo;
    const char *iniciales;
    const char *nombre;
    double nit;
    const TCentro *centros;
    const TEmpleado *empleados;
    int numEmpleados;
    TConceptos conceptos;
    TCuentasPasivo pasivo;
    qint64 arl; // third parties: occupational risk insurer, family compensation fund
    qint64 caja;
    // 31 March 2022 gives "202203" with "yyyyMM" and "2022-03" with "yyyy-MM"; put into "NOM%1"
    // and "LQ-%1", that makes NOM202203 and LQ-2022-03.
    const char *formatoPeriodo; // of the process date, in the documents
    const char *documentoNeto;  // %1: the period
    const char *documentoExtras;
    const char *documentoComisiones;
    const char *textoNomina; // %1: the month's name
    const char *textoAportes;
    const char *textoPrestaciones;
    // Null when the company has no special movements; otherwise called once per process date,
    // after the payroll of its employees.
    void (*rechazos)(TLibro &, const TEmpresaDemo &, const QDate &);
};

// Indexed by month number minus one.
const char *const Meses[] = {"ENERO", "FEBRERO", "MARZO", "ABRIL", "MAYO", "JUNIO",
                             "JULIO", "AGOSTO", "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};

/// Share of an amount in hundred-thousandths (4 % = 4000), rounded half up to the cent.
TCentavos Porcion(TCentavos pBase, qint64 pCienMilesimas)
{
    // The 50000 is half the divisor, which rounds half up for amounts that are not negative. For
    // 156717200 cents at 8330 the quotient is 13054542.76, stored as 13054543. The product must
    // fit in 64 bits: ValorDesbordado would overflow here and is placed directly in a movement
    // instead.
    return (pBase * pCienMilesimas + 50000) / 100000;
}

// One future row of NM_NCMOV, still in cents and with its centre as a pointer. The member order
// matters, as Nomina and RechazosCorvena initialise it by position.
struct TMovimiento
{
    QDate fecha;
    qint16 contabilizacion;
    qint16 proceso;
    qint64 empleado;
    qint16 concepto;
    const char *cuenta;
    char tipo;   // 'N' payroll, 'P' provisions
    // Must be set even when conCentroContable is false, because the payroll centre's code is
    // written on each row.
    const TCentro *centro;
    // Whether CCO_RELA receives the accounting centre; false leaves it NULL, as on the credit
    // lines.
    bool conCentroContable;
    const char *registro;
    // Not signed by side: debits and credits both carry a positive amount, and naturaleza tells
    // them apart.
    TCentavos valor;
    char naturaleza;
    std::optional<qint64> tercero;
    // Also decides the document's date: without a number, both columns are NULL.
    QString documento; // empty: none
    QString observacion;
};

// The movements of one company in the order in which they will be inserted.
struct TLibro
{
    void Agregar(TMovimiento pMovimiento) { movimientos.push_back(std::move(pMovimiento)); }

    /// A debit and a credit of the same amount.
    void Partida(TMovimiento pDebito, const char *pCuentaCredito, std::optional<qint64> pTerceroCredito)
    {
        // The copy has to be made before pDebito is moved from. The credit keeps the concept,
        // record type, document, note and payroll centre; account, side and third party change,
        // and the accounting centre is dropped.
        TMovimiento credito = pDebito;
        credito.cuenta = pCuentaCredito;
        credito.naturaleza = 'C';
        credito.conCentroContable = false;
        credito.tercero = pTerceroCredito;
        Agregar(std::move(pDebito));
        Agregar(std::move(credito));
    }

    std::vector<TMovimiento> movimientos;
};

// Appends one employee's payroll and provisions for one date. The payroll part has single lines
// whose net pay closes the balance; the provisions are seven debit and credit pairs. That makes 18
// movements, plus one each for transport allowance, overtime and commissions when they are not
// zero. pIndiceFecha must be the position of pFecha in FechasProceso().
void Nomina(TLibro &pLibro, const TEmpresaDemo &pEmpresa, const QDate &pFecha, int pIndiceFecha, const TEmpleado &pEmpleado)
{
    const TConceptos &k = pEmpresa.conceptos;
    const TCuentasPasivo &pasivo = pEmpresa.pasivo;
    // Taken by address because the movements keep the pointer; the centres are constants that
    // outlive the book.
    const TCentro *centro = &pEmpresa.centros[pEmpleado.centro];
    const TCuentasGasto &gasto = *centro->gasto;
    // The month number serves as the accounting run, so March is run 3.
    const qint16 corrida = qint16(pFecha.month());
    const QString mes = T(Meses[pFecha.month() - 1]);
    const QString periodo = pFecha.toString(QLatin1String(pEmpresa.formatoPeriodo));
    const QString nomina = T(pEmpresa.textoNomina).arg(mes);
    const QString aportes = T(pEmpresa.textoAportes).arg(mes);
    const QString prestaciones = T(pEmpresa.textoPrestaciones).arg(mes);

    const int horas = pEmpleado.horasExtra[pIndiceFecha];
    // Salary / 240 x 1.25 x hours, kept in integers as salary x 125 x hours / 24000, with 12000
    // added to round. A salary of 130000000 cents with 10 hours gives 6770833.
    const TCentavos extras = (pEmpleado.sueldo * 125 * horas + 12000) / 24000; // 240 hours a month, 25 % surcharge
    const TCentavos comisiones = pEmpleado.comisiones[pIndiceFecha];
    // The limit is inclusive and looks at the salary alone, not at overtime or commissions:
    // 185000000 cents receives the allowance, 210000000 does not.
    const TCentavos auxilio = pEmpleado.sueldo <= 2 * SalarioMinimo ? AuxilioTransporte : 0;
    // The transport allowance stays out of this base, on which health, pension, risk, compensation
    // fund and vacations are worked out.
    const TCentavos base = pEmpleado.sueldo + extras + comisiones;
    const TCentavos salud = Porcion(base, 4000);
    const TCentavos pension = Porcion(base, 4000);

    // The salary line, which also serves as the template: the lines below copy it and change just
    // what differs, so a change here reaches the whole payroll part.
    const TMovimiento n{pFecha, corrida, 1, pEmpleado.cedula, k.sueldo, gasto.sueldo, 'N', centro, true, "DV",
                        pEmpleado.sueldo, 'D', std::nullopt, QString(), nomina};
    pLibro.Agregar(n);
    // Amounts of zero produce no line at all, here and in the two blocks below.
    if (auxilio > 0) {
        TMovimiento m = n;
        m.concepto = k.auxilio;
        m.cuenta = gasto.auxilio;
        m.valor = auxilio;
        pLibro.Agregar(m);
    }
    if (extras > 0) {
        TMovimiento m = n;
        m.concepto = k.extras;
        m.cuenta = gasto.extras;
        m.valor = extras;
        m.documento = T(pEmpresa.documentoExtras).arg(periodo);
        pLibro.Agregar(m);
    }
    if (comisiones > 0) {
        TMovimiento m = n;
        m.concepto = k.comisiones;
        m.cuenta = gasto.comisiones;
        m.valor = comisiones;
        m.documento = T(pEmpresa.documentoComisiones).arg(periodo);
        pLibro.Agregar(m);
    }
    // Keeps the process, date, centre and note of the salary line but moves to the credit side.
    // The same object is reused for the pension line once the health line has been copied into the
    // book.
    TMovimiento deduccion = n;
    deduccion.naturaleza = 'C';
    deduccion.conCentroContable = false;
    deduccion.registro = "DD";
    deduccion.concepto = k.salud;
    deduccion.cuenta = pasivo.salud;
    deduccion.valor = salud;
    deduccion.tercero = pEmpleado.eps;
    pLibro.Agregar(deduccion);
    deduccion.concepto = k.pension;
    deduccion.cuenta = pasivo.pension;
    deduccion.valor = pension;
    deduccion.tercero = pEmpleado.fondo;
    pLibro.Agregar(deduccion);
    // Starts from the pension deduction to inherit the credit side and the missing accounting
    // centre; the third party must then be replaced, or the net pay would be credited to the
    // pension fund.
    TMovimiento neto = deduccion;
    neto.registro = "NT";
    neto.concepto = k.neto;
    neto.cuenta = pasivo.neto;
    // Computed as a difference, so any rounding of the deductions falls on the net pay and the
    // lines balance to the cent. For a salary of 145000000 with allowance: 145000000 + 11717200 -
    // 5800000 - 5800000 = 145117200, and the credits add up to the 156717200 debited.
    neto.valor = pEmpleado.sueldo + auxilio + extras + comisiones - salud - pension;
    neto.tercero = pEmpleado.cedula;
    neto.documento = T(pEmpresa.documentoNeto).arg(periodo);
    pLibro.Agregar(neto);

    // Template of the employer's side, under process 2 and type 'P'. Partida takes it by value, so
    // p is unchanged after each call and the next item just sets its concept, account and amount.
    // Here the contribution is 12 %: 17400000 on a base of 145000000.
    TMovimiento p{pFecha, corrida, 2, pEmpleado.cedula, k.aportePension, gasto.pension, 'P', centro, true, "AP",
                  Porcion(base, 12000), 'D', std::nullopt, QString(), aportes};
    pLibro.Partida(p, pasivo.pension, pEmpleado.fondo);
    p.concepto = k.riesgos;
    p.cuenta = gasto.riesgos;
    // The rate comes from the centre and not from the company: on a base of 100000000 an office
    // centre pays 522000 and a plant centre 2436000.
    p.valor = Porcion(base, centro->riesgo);
    pLibro.Partida(p, pasivo.riesgos, pEmpresa.arl);
    p.concepto = k.caja;
    p.cuenta = gasto.caja;
    p.valor = Porcion(base, 4000);
    pLibro.Partida(p, pasivo.caja, pEmpresa.caja);

    // Severance, its interest and the service bonus also count the transport allowance; vacations,
    // further down, go back to the plain base.
    const TCentavos basePrestaciones = base + auxilio;
    // Record type and note change once here and hold for the four benefits that follow.
    p.registro = "PR";
    p.observacion = prestaciones;
    p.concepto = k.cesantias;
    p.cuenta = gasto.cesantias;
    // 8330 is 8.33 %, about one twelfth of the base. The credit goes to the employee's fund, while
    // the other three benefits name the employee as third party.
    p.valor = Porcion(basePrestaciones, 8330);
    pLibro.Partida(p, pasivo.cesantias, pEmpleado.fondo);
    p.concepto = k.intereses;
    p.cuenta = gasto.intereses;
    p.valor = Porcion(basePrestaciones, 1000);
    pLibro.Partida(p, pasivo.intereses, pEmpleado.cedula);
    p.concepto = k.prima;
    p.cuenta = gasto.prima;
    p.valor = Porcion(basePrestaciones, 8330);
    pLibro.Partida(p, pasivo.prima, pEmpleado.cedula);
    p.concepto = k.vacaciones;
    p.cuenta = gasto.vacaciones;
    // 4.17 % of the base without allowance: 6046500 for 145000000.
    p.valor = Porcion(base, 4170);
    pLibro.Partida(p, pasivo.vacaciones, pEmpleado.cedula);
}

// Company 1, CORVENA: every centre charges the administrative expense accounts.

// Third parties (NIT): health insurers, pension and severance funds, occupational risk insurer,
// family compensation fund.
constexpr qint64 EpsA = 800999011;
constexpr qint64 EpsB = 800999012;
constexpr qint64 FondoA = 800999021;
constexpr qint64 FondoB = 800999022;
constexpr qint64 Arl = 800999041;
constexpr qint64 Caja = 800999051;

const TCuentasGasto GastoCorvena = {"510506", "510527", "510515", "510518", "510570", "510568",
                                    "510572", "510530", "510533", "510536", "510539"};

const TCentro Centros[] = {
    {101, "1001", &GastoCorvena, 522}, {102, "2001", &GastoCorvena, 522},
    {201, "3001", &GastoCorvena, 522}, {301, "4001", &GastoCorvena, 522}};

// RechazosCorvena picks employees 0, 2 and 4 by position, so reordering these rows changes who
// carries the special movements. An empty {} sets the four commissions to zero.
const TEmpleado Empleados[] = {
    {1017234567, 0, 380000000, EpsA, FondoA, 0, {0, 0, 0, 0}, {}},
    {43876512, 0, 145000000, EpsB, FondoA, 0, {0, 0, 0, 0}, {}},
    {79456123, 1, 260000000, EpsA, FondoB, 0, {0, 0, 0, 0}, {}},
    {1036598741, 1, 116000000, EpsB, FondoB, 0, {0, 0, 0, 0}, {}},
    {52987456, 2, 130000000, EpsA, FondoA, 0, {10, 6, 12, 8}, {}},
    {1152436987, 2, 100000000, EpsB, FondoA, 0, {4, 0, 9, 14}, {}},
    {71654329, 2, 185000000, EpsA, FondoB, 0, {0, 5, 7, 3}, {}},
    {32145698, 3, 210000000, EpsB, FondoB, 2, {0, 0, 0, 0}, {}},
};

/// Balanced pairs whose grouped lines fail in the flat file.
void RechazosCorvena(TLibro &pLibro, const TEmpresaDemo &pEmpresa, const QDate &pFecha)
{
    // Same run number as the regular payroll of the date, so these pairs join its movements.
    const qint16 corrida = qint16(pFecha.month());
    const auto centro = [&](const TEmpleado &e) { return &pEmpresa.centros[e.centro]; };
    if (pFecha.month() == 3) {
        // U+2713 CHECK MARK has no Windows-1252 byte.
        const TEmpleado &e = Empleados[4];
        // An overtime adjustment of 25,000 pesos with the company's overtime concept and account.
        // Partida copies the note, so the debit and the credit both carry the character.
        TMovimiento m{pFecha, corrida, 1, e.cedula, 10, "510515", 'N', centro(e), true, "DV",
                      2500000, 'D', std::nullopt, QStringLiteral("AJ202203"), T("AJUSTE HORAS EXTRAS ✓ REVISADO")};
        pLibro.Partida(m, "250505", e.cedula);
    }
    if (pFecha.month() == 6) {
        const TEmpleado &e = Empleados[0];
        // The oversized amount stands on both sides of the pair, so June still balances.
        TMovimiento m{pFecha, corrida, 1, e.cedula, 1, "519595", 'N', centro(e), true, "DV",
                      ValorDesbordado, 'D', std::nullopt, QString(), T("VALOR DIGITADO ERRÓNEAMENTE")};
        pLibro.Partida(m, "250505", e.cedula);
        // Cyrillic letters have no Windows-1252 byte.
        const TEmpleado &f = Empleados[2];
        TMovimiento r{pFecha, corrida, 1, f.cedula, 1, "510506", 'N', centro(f), true, "DV",
                      15000000, 'D', std::nullopt, QString(), T("REINTEGRO Д. ПЕТРОВ")};
        pLibro.Partida(r, "250505", f.cedula);
    }
}

// Company 2, TEXTILES DEL VALLE: a mill in Cali with eight-digit auxiliary accounts; the
// plant's wages go to production cost (7205), the sales staff's to selling expense (5205).

constexpr qint64 EpsC = 805999061;
constexpr qint64 EpsD = 805999062;
constexpr qint64 FondoC = 805999071;
constexpr qint64 FondoD = 805999072;
constexpr qint64 ArlValle = 805999081;
constexpr qint64 CajaValle = 805999091;

// The three expense tables of this company differ in the first two digits alone: the salary
// account is 51050601 in administration, 52050601 in sales and 72050601 in the plant.
const TCuentasGasto GastoAdministracion = {"51050601", "51052701", "51051501", "51051801", "51057001", "51056801",
                                           "51057201", "51053001", "51053301", "51053601", "51053901"};
const TCuentasGasto GastoVentas = {"52050601", "52052701", "52051501", "52051801", "52057001", "52056801",
                                   "52057201", "52053001", "52053301", "52053601", "52053901"};
const TCuentasGasto GastoPlanta = {"72050601", "72052701", "72051501", "72051801", "72057001", "72056801",
                                   "72057201", "72053001", "72053301", "72053601", "72053901"};

// Both plant centres share the production accounts and carry the higher risk rate; the employees
// below refer to these rows by position.
const TCentro CentrosValle[] = {{110, "AD0100", &GastoAdministracion, 522},
                                {210, "VT0200", &GastoVentas, 522},
                                {310, "PR0310", &GastoPlanta, 2436},
                                {320, "PR0320", &GastoPlanta, 2436}};

// Commissions belong to the two sales employees; a zero among them, as on the second date of the
// fourth row, means that no commission line is made. The seventh row starts on the second date, so
// its first overtime value is not read.
const TEmpleado EmpleadosValle[] = {
    {16789432, 0, 420000000, EpsC, FondoC, 0, {0, 0, 0, 0}, {}},
    {31945267, 0, 230000000, EpsD, FondoC, 0, {0, 0, 0, 0}, {}},
    {1144187653, 1, 180000000, EpsC, FondoD, 0, {0, 0, 0, 0}, {64350000, 51275000, 73810000, 88420000}},
    {66834512, 1, 155000000, EpsD, FondoD, 0, {0, 0, 0, 0}, {38900000, 0, 45615000, 29780000}},
    {94387261, 2, 125000000, EpsC, FondoC, 0, {16, 12, 20, 18}, {}},
    {1107845932, 2, 100000000, EpsD, FondoD, 0, {22, 18, 15, 24}, {}},
    {1151963248, 2, 100000000, EpsC, FondoD, 1, {0, 8, 10, 12}, {}},
    {1130654987, 3, 140000000, EpsD, FondoC, 0, {6, 9, 0, 11}, {}},
    {29673418, 3, 115000000, EpsC, FondoC, 0, {12, 0, 14, 9}, {}},
};

// The order of the companies is the order in which their rows are inserted and in which Empresas()
// and Resumen() list them. Concept codes, accounts and texts follow the member order of
// TEmpresaDemo.
const TEmpresaDemo Empresas[] = {
    {TBdDemo::CodigoEmpresa, "CORVENA", "CORVENA", 900123456.0, Centros, Empleados, int(std::size(Empleados)),
     {1, 5, 10, 15, 201, 202, 999, 301, 302, 303, 311, 312, 313, 314},
     {"237005", "238030", "250505", "237006", "237010", "251010", "251505", "252005", "252505"},
     Arl, Caja, "yyyyMM", "NOM%1", "HE%1", "CO%1",
     "NÓMINA MENSUAL %1 2022", "APORTES PATRONALES %1 2022", "PROVISIÓN PRESTACIONES %1 2022", RechazosCorvena},
    {TBdDemo::CodigoSegundaEmpresa, "TEXVALLE", "TEXTILES DEL VALLE S.A.S.", 901456789.0, CentrosValle,
     EmpleadosValle, int(std::size(EmpleadosValle)),
     {100, 110, 120, 130, 510, 520, 990, 610, 620, 630, 710, 720, 730, 740},
     {"23700501", "23803001", "25050101", "23700601", "23701001", "25101001", "25150501", "25200501", "25250501"},
     ArlValle, CajaValle, "yyyy-MM", "LQ-%1", "TE-%1", "CV-%1",
     "LIQUIDACIÓN NÓMINA %1/2022", "SEGURIDAD SOCIAL EMPRESA %1/2022", "CONSOLIDADO PRESTACIONES %1/2022", nullptr},
};

/// The company's movements of every process date, in the order they are stored.
TLibro Libro(const TEmpresaDemo &pEmpresa)
{
    // Goes date by date and, within a date, employee by employee. The book is rebuilt on each call
    // from constants, so two calls for the same company give equal books.
    TLibro libro;
    const QList<QDate> fechas = TBdDemo::FechasProceso();
    for (int i = 0; i < fechas.size(); ++i) {
        for (int j = 0; j < pEmpresa.numEmpleados; ++j) {
            // Skips the employee until the first process date with payroll.
            if (i >= pEmpresa.empleados[j].desde)
                Nomina(libro, pEmpresa, fechas[i], i, pEmpresa.empleados[j]);
        }
        if (pEmpresa.rechazos)
            pEmpresa.rechazos(libro, pEmpresa, fechas[i]);
    }
    return libro;
}

// An invalid QVariant is bound as SQL NULL.
QVariant Nulo()
{
    return QVariant();
}

/// Date-time value in the form both dialects read back exactly: "YYYY-MM-DD HH:MM:SS".
QVariant Fecha(const QDate &pFecha, const QTime &pHora = QTime(0, 0))
{
    // Bound as text so that no driver's own date format comes into play: 31 March 2022 is sent as
    // "2022-03-31 00:00:00".
    return pFecha.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + pHora.toString(QStringLiteral("HH:mm:ss"));
}

QVariant Texto(const char *pUtf8)
{
    return T(pUtf8);
}

/// One prepared insert, run once per row.
class TInsercion
{
public:
    // Table and column names become part of the statement's text, as in "INSERT INTO GN_PROGR
    // (COD_PROG, NOM_PROG) VALUES (?, ?)", so they must be names fixed in the code. A wrong name
    // may already fail here, at prepare, before a row is sent.
    TInsercion(QSqlDatabase &pBd, const QString &pTabla, const QStringList &pColumnas) : m_consulta(pBd), m_tabla(pTabla)
    {
        QStringList marcas;
        for (qsizetype i = 0; i < pColumnas.size(); ++i)
            marcas << QStringLiteral("?");
        const QString sentencia = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(pTabla, pColumnas.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", ")));
        if (!m_consulta.prepare(sentencia))
            Fallar();
    }

    // Values go by position and must match the constructor's columns in number and order. Each
    // call binds anew and runs the prepared statement again.
    void Fila(const QVariantList &pValores)
    {
        for (qsizetype i = 0; i < pValores.size(); ++i)
            m_consulta.bindValue(int(i), pValores[i]);
        if (!m_consulta.exec())
            Fallar();
    }

private:
    // Reads the last error from the shared query, so it must be called right after the failing
    // prepare or exec.
    [[noreturn]] void Fallar()
    {
        throw rtl::Exception(T("No se pudieron cargar los datos de demostración en %1: %2")
                                 .arg(m_tabla, m_consulta.lastError().text()));
    }

    QSqlQuery m_consulta;
    QString m_tabla;
};

void CargarEmpresas(QSqlDatabase &pBd)
{
    TInsercion empresa(pBd, QStringLiteral("GN_EMPRE"),
                       {QStringLiteral("COD_EMPR"), QStringLiteral("INI_EMPR"), QStringLiteral("NOM_EMPR"),
                        QStringLiteral("BMP_REPO"), QStringLiteral("NIT_EMPR"), QStringLiteral("PAI_EMPR")});
    for (const TEmpresaDemo &e : Empresas) {
        // The logo is drawn at this moment and stored as PNG bytes.
        empresa.Fila({e.codigo, Texto(e.iniciales), Texto(e.nombre), TBdDemo::Logo(e.codigo), e.nit,
                      TBdDemo::CodigoColombia});
    }

    // One program master for every company.
    TInsercion programa(pBd, QStringLiteral("GN_PROGR"), {QStringLiteral("COD_PROG"), QStringLiteral("NOM_PROG")});
    programa.Fila({Texto("QNmPncor"), Texto("Plano Contable Apoteosys Corvena")});
}

// Writes each company's book and returns the number of movements inserted, which equals the sum
// that TBdDemo::Empresas() reports.
int CargarMovimientos(QSqlDatabase &pBd)
{
    TInsercion movimiento(pBd, QStringLiteral("NM_NCMOV"),
                          {QStringLiteral("COD_EMPR"), QStringLiteral("FEC_PROC"), QStringLiteral("COD_CONT"),
                           QStringLiteral("COD_IPRO"), QStringLiteral("CAM_RELA"), QStringLiteral("COD_CONC"),
                           QStringLiteral("COD_CUEN"), QStringLiteral("TIP_CONT"), QStringLiteral("CCO_RELA"),
                           QStringLiteral("TIP_REGI"), QStringLiteral("VAL_TRAN"), QStringLiteral("NAT_TRAN"),
                           QStringLiteral("COD_CCOS"), QStringLiteral("COD_TERC"), QStringLiteral("NRO_DOCU"),
                           QStringLiteral("FEC_DOCU"), QStringLiteral("EST_MOVI"), QStringLiteral("OBS_ERVA")});
    int total = 0;
    // Company by company: the first one's rows keep the places they always had.
    for (const TEmpresaDemo &e : Empresas) {
        const TLibro libro = Libro(e);
        for (const TMovimiento &m : libro.movimientos) {
            // Cents become a decimal amount just here: 13054543 is written as 130545.43. The
            // employee's number goes in as text and the third party as a double, which holds
            // numbers of this size exactly. The values must follow the column list above.
            movimiento.Fila({e.codigo, Fecha(m.fecha), m.contabilizacion, m.proceso, QString::number(m.empleado),
                             m.concepto, Texto(m.cuenta), QString(QLatin1Char(m.tipo)),
                             m.conCentroContable ? Texto(m.centro->cuenta) : Nulo(), Texto(m.registro),
                             double(m.valor) / 100.0, QString(QLatin1Char(m.naturaleza)), m.centro->codigo,
                             m.tercero ? QVariant(double(*m.tercero)) : Nulo(),
                             m.documento.isEmpty() ? Nulo() : QVariant(m.documento),
                             m.documento.isEmpty() ? Nulo() : Fecha(m.fecha), Texto("A"), m.observacion});
        }
        total += int(libro.movimientos.size());
    }
    return total;
}

struct TPais
{
    qint16 codigo; // country code of the Colombian tax authority's table
    const char *nombre;
    const char *abreviatura; // ISO 3166 alpha-3
    qint32 indicativo;       // international calling code
    qint16 moneda;           // ISO 4217 numeric
};

// Code 0 stands for "not defined" and has an empty abbreviation. Currencies may repeat: Ecuador
// and the United States both have 840.
const TPais Paises[] = {
    {0, "SIN DEFINIR", "", 0, 0},
    {63, "ARGENTINA", "ARG", 54, 32},
    {97, "BOLIVIA", "BOL", 591, 68},
    {105, "BRASIL", "BRA", 55, 986},
    {158, "CHILE", "CHL", 56, 152},
    {169, "COLOMBIA", "COL", 57, 170},
    {239, "ECUADOR", "ECU", 593, 840},
    {249, "ESTADOS UNIDOS", "USA", 1, 840},
    {586, "PARAGUAY", "PRY", 595, 600},
    {589, "PERÚ", "PER", 51, 604},
    {845, "URUGUAY", "URY", 598, 858},
    {850, "VENEZUELA", "VEN", 58, 928},
};

// Three levels in one table, told apart by the zeros: {11, 0, 0} is the department, {11, 1, 0} its
// city and {11, 1, 8} a locality of that city.
struct TDivision
{
    qint16 departamento;
    qint16 municipio; // 0: the department itself
    qint16 localidad; // 0: not a locality
    const char *nombre;
};

// DIVIPOLA codes: the department's two digits and the municipality's last three
// (Medellín 05001 is department 5, municipality 1).
const TDivision Divisiones[] = {
    {5, 0, 0, "ANTIOQUIA"},
    {5, 1, 0, "MEDELLÍN"},
    {5, 45, 0, "APARTADÓ"},
    {5, 88, 0, "BELLO"},
    {5, 266, 0, "ENVIGADO"},
    {5, 360, 0, "ITAGÜÍ"},
    {5, 615, 0, "RIONEGRO"},
    {5, 631, 0, "SABANETA"},
    {8, 0, 0, "ATLÁNTICO"},
    {8, 1, 0, "BARRANQUILLA"},
    {8, 433, 0, "MALAMBO"},
    {8, 573, 0, "PUERTO COLOMBIA"},
    {8, 758, 0, "SOLEDAD"},
    {11, 0, 0, "BOGOTÁ, D.C."},
    {11, 1, 0, "BOGOTÁ, D.C."},
    {11, 1, 1, "USAQUÉN"},
    {11, 1, 2, "CHAPINERO"},
    {11, 1, 3, "SANTA FE"},
    {11, 1, 4, "SAN CRISTÓBAL"},
    {11, 1, 5, "USME"},
    {11, 1, 6, "TUNJUELITO"},
    {11, 1, 7, "BOSA"},
    {11, 1, 8, "KENNEDY"},
    {11, 1, 9, "FONTIBÓN"},
    {11, 1, 10, "ENGATIVÁ"},
    {11, 1, 11, "SUBA"},
    {11, 1, 12, "BARRIOS UNIDOS"},
    {11, 1, 13, "TEUSAQUILLO"},
    {11, 1, 14, "LOS MÁRTIRES"},
    {11, 1, 15, "ANTONIO NARIÑO"},
    {11, 1, 16, "PUENTE ARANDA"},
    {11, 1, 17, "LA CANDELARIA"},
    {11, 1, 18, "RAFAEL URIBE URIBE"},
    {11, 1, 19, "CIUDAD BOLÍVAR"},
    {11, 1, 20, "SUMAPAZ"},
    {13, 0, 0, "BOLÍVAR"},
    {13, 1, 0, "CARTAGENA DE INDIAS"},
    {13, 430, 0, "MAGANGUÉ"},
    {15, 0, 0, "BOYACÁ"},
    {15, 1, 0, "TUNJA"},
    {15, 238, 0, "DUITAMA"},
    {15, 759, 0, "SOGAMOSO"},
    {17, 0, 0, "CALDAS"},
    {17, 1, 0, "MANIZALES"},
    {18, 0, 0, "CAQUETÁ"},
    {18, 1, 0, "FLORENCIA"},
    {19, 0, 0, "CAUCA"},
    {19, 1, 0, "POPAYÁN"},
    {20, 0, 0, "CESAR"},
    {20, 1, 0, "VALLEDUPAR"},
    {23, 0, 0, "CÓRDOBA"},
    {23, 1, 0, "MONTERÍA"},
    {25, 0, 0, "CUNDINAMARCA"},
    {25, 175, 0, "CHÍA"},
    {25, 269, 0, "FACATATIVÁ"},
    {25, 290, 0, "FUSAGASUGÁ"},
    {25, 307, 0, "GIRARDOT"},
    {25, 754, 0, "SOACHA"},
    {25, 899, 0, "ZIPAQUIRÁ"},
    {27, 0, 0, "CHOCÓ"},
    {27, 1, 0, "QUIBDÓ"},
    {41, 0, 0, "HUILA"},
    {41, 1, 0, "NEIVA"},
    {44, 0, 0, "LA GUAJIRA"},
    {44, 1, 0, "RIOHACHA"},
    {47, 0, 0, "MAGDALENA"},
    {47, 1, 0, "SANTA MARTA"},
    {50, 0, 0, "META"},
    {50, 1, 0, "VILLAVICENCIO"},
    {52, 0, 0, "NARIÑO"},
    {52, 1, 0, "PASTO"},
    {54, 0, 0, "NORTE DE SANTANDER"},
    {54, 1, 0, "CÚCUTA"},
    {63, 0, 0, "QUINDÍO"},
    {63, 1, 0, "ARMENIA"},
    {66, 0, 0, "RISARALDA"},
    {66, 1, 0, "PEREIRA"},
    {66, 170, 0, "DOSQUEBRADAS"},
    {68, 0, 0, "SANTANDER"},
    {68, 1, 0, "BUCARAMANGA"},
    {68, 81, 0, "BARRANCABERMEJA"},
    {68, 276, 0, "FLORIDABLANCA"},
    {68, 307, 0, "GIRÓN"},
    {68, 547, 0, "PIEDECUESTA"},
    {70, 0, 0, "SUCRE"},
    {70, 1, 0, "SINCELEJO"},
    {73, 0, 0, "TOLIMA"},
    {73, 1, 0, "IBAGUÉ"},
    {76, 0, 0, "VALLE DEL CAUCA"},
    {76, 1, 0, "CALI"},
    {76, 109, 0, "BUENAVENTURA"},
    {76, 147, 0, "CARTAGO"},
    {76, 364, 0, "JAMUNDÍ"},
    {76, 520, 0, "PALMIRA"},
    {76, 834, 0, "TULUÁ"},
    {76, 892, 0, "YUMBO"},
    {81, 0, 0, "ARAUCA"},
    {81, 1, 0, "ARAUCA"},
    {85, 0, 0, "CASANARE"},
    {85, 1, 0, "YOPAL"},
    {86, 0, 0, "PUTUMAYO"},
    {86, 1, 0, "MOCOA"},
    {88, 0, 0, "SAN ANDRÉS Y PROVIDENCIA"},
    {88, 1, 0, "SAN ANDRÉS"},
    {91, 0, 0, "AMAZONAS"},
    {91, 1, 0, "LETICIA"},
    {94, 0, 0, "GUAINÍA"},
    {94, 1, 0, "INÍRIDA"},
    {95, 0, 0, "GUAVIARE"},
    {95, 1, 0, "SAN JOSÉ DEL GUAVIARE"},
    {97, 0, 0, "VAUPÉS"},
    {97, 1, 0, "MITÚ"},
    {99, 0, 0, "VICHADA"},
    {99, 1, 0, "PUERTO CARREÑO"},
};

// Countries go in before the divisions, all of which are stored under Colombia's code. The update
// date is a constant, so each load writes the same rows.
void CargarGeografia(QSqlDatabase &pBd)
{
    TInsercion pais(pBd, QStringLiteral("gn_paise"),
                    {QStringLiteral("cod_pais"), QStringLiteral("nom_pais"), QStringLiteral("abr_pais"),
                     QStringLiteral("ind_pais"), QStringLiteral("cod_mone"), QStringLiteral("act_usua"),
                     QStringLiteral("act_hora"), QStringLiteral("act_esta")});
    for (const TPais &p : Paises) {
        pais.Fila({p.codigo, Texto(p.nombre), Texto(p.abreviatura), p.indicativo, p.moneda, Texto(UsuarioDemo),
                   Fecha(QDate(2022, 1, 1)), Texto("A")});
    }
    TInsercion division(pBd, QStringLiteral("gn_divip"),
                        {QStringLiteral("cod_pais"), QStringLiteral("cod_dpto"), QStringLiteral("cod_mpio"),
                         QStringLiteral("cod_loca"), QStringLiteral("nom_mpio")});
    for (const TDivision &d : Divisiones)
        division.Fila({TBdDemo::CodigoColombia, d.departamento, d.municipio, d.localidad, Texto(d.nombre)});
}

} // namespace

// The positions matter as much as the dates: they index overtime and commissions and are compared
// with desde. Position 3 is June and not April. RechazosCorvena looks for months 3 and 6, so
// removing March or June would also remove its pairs.
QList<QDate> TBdDemo::FechasProceso()
{
    return {QDate(2022, 1, 31), QDate(2022, 2, 28), QDate(2022, 3, 31), QDate(2022, 6, 30)};
}

// Counts by building each book in memory, so it needs no connection and cannot drift from what
// CargarMovimientos inserts.
QList<TBdDemo::TEmpresa> TBdDemo::Empresas()
{
    QList<TEmpresa> empresas;
    // The leading :: picks the constant table; without it the name would mean this very method.
    for (const TEmpresaDemo &e : ::Empresas)
        empresas.append({e.codigo, T(e.nombre), int(Libro(e).movimientos.size())});
    return empresas;
}

QString TBdDemo::Resumen()
{
    QStringList partes;
    for (const TEmpresa &e : Empresas()) {
        // The word "movimientos" appears just in the first part. The name is filled in last, so a
        // percent sign in it could not be taken for a placeholder.
        partes << (partes.isEmpty() ? T("%1 movimientos de la empresa %2 %3") : T("%1 de la empresa %2 %3"))
                      .arg(e.movimientos)
                      .arg(e.codigo)
                      .arg(e.nombre);
    }
    QStringList fechas;
    for (const QDate &f : FechasProceso())
        fechas << f.toString(QStringLiteral("dd/MM/yyyy"));
    // Joins with commas and a final " y ": the dates become "31/01/2022, 28/02/2022, 31/03/2022 y
    // 30/06/2022". A single item comes back alone; the list must not be empty, since takeLast
    // needs an element.
    const auto enLista = [](QStringList pLista) {
        const QString ultima = pLista.takeLast();
        return pLista.isEmpty() ? ultima : pLista.join(QStringLiteral(", ")) + T(" y ") + ultima;
    };
    return T("%1, fechas de proceso %2.").arg(enLista(partes), enLista(fechas));
}

// Returns the PNG bytes of the company's logo, or an empty array for a company without a mark
// here.
QByteArray TBdDemo::Logo(qint16 pEmpresa)
{
    // Drawn with strokes, not a font: the demo is made without a graphical session.
    struct TLetra
    {
        char letra;
        // Width of the letter relative to a height of 1, before scaling.
        double ancho;
    };
    struct TMarca
    {
        qint16 empresa;
        std::vector<TLetra> letras;
        QColor fondo;
        QColor franja;
    };
    const TMarca marcas[] = {
        {CodigoEmpresa,
         {{'C', 0.85}, {'O', 0.95}, {'R', 0.8}, {'V', 0.9}, {'E', 0.72}, {'N', 0.8}, {'A', 0.9}},
         QColor(11, 110, 79),
         QColor(232, 176, 32)},
        {CodigoSegundaEmpresa,
         {{'T', 0.8}, {'E', 0.72}, {'X', 0.85}, {'V', 0.9}, {'A', 0.9}, {'L', 0.68}, {'L', 0.68}, {'E', 0.72}},
         QColor(28, 52, 112),
         QColor(214, 48, 49)},
    };
    const TMarca *marca = nullptr;
    for (const TMarca &m : marcas) {
        if (m.empresa == pEmpresa)
            marca = &m;
    }
    if (!marca)
        return QByteArray();
    const std::vector<TLetra> &letras = marca->letras;
    // Builds a letter as lines in a box w wide and 1 high, with y growing downwards: 0 is the top
    // and 1 the baseline. The painter's scale turns that into pixels.
    const auto trazo = [](char pLetra, double w) {
        QPainterPath c;
        switch (pLetra) {
        case 'C':
            // Starting the arc with arcMoveTo avoids a line from the origin. It runs
            // counterclockwise from 45 to 315 degrees, which leaves the opening on the right.
            c.arcMoveTo(QRectF(0, 0, w, 1), 45);
            c.arcTo(QRectF(0, 0, w, 1), 45, 270);
            break;
        case 'O':
            c.addEllipse(QRectF(0, 0, w, 1));
            break;
        case 'R':
            c.moveTo(0, 1);
            c.lineTo(0, 0);
            c.lineTo(w - 0.25, 0);
            // The bowl begins at the top of its ellipse, exactly where the line before it ends,
            // and turns clockwise to come out at the bottom, at height 0.52, from where the next
            // line returns to the stem.
            c.arcTo(QRectF(w - 0.5, 0, 0.5, 0.52), 90, -180);
            c.lineTo(0, 0.52);
            c.moveTo(w - 0.4, 0.52);
            c.lineTo(w, 1);
            break;
        case 'V':
            c.moveTo(0, 0);
            c.lineTo(w / 2, 1);
            c.lineTo(w, 0);
            break;
        case 'E':
            c.moveTo(w, 0);
            c.lineTo(0, 0);
            c.lineTo(0, 1);
            c.lineTo(w, 1);
            c.moveTo(0, 0.5);
            c.lineTo(w * 0.85, 0.5);
            break;
        case 'N':
            c.moveTo(0, 1);
            c.lineTo(0, 0);
            c.lineTo(w, 1);
            c.lineTo(w, 0);
            break;
        case 'T':
            c.moveTo(0, 0);
            c.lineTo(w, 0);
            c.moveTo(w / 2, 0);
            c.lineTo(w / 2, 1);
            break;
        case 'X':
            c.moveTo(0, 0);
            c.lineTo(w, 1);
            c.moveTo(w, 0);
            c.lineTo(0, 1);
            break;
        case 'L':
            c.moveTo(0, 0);
            c.lineTo(0, 1);
            c.lineTo(w, 1);
            break;
        // Any letter without a case of its own is drawn as an A, so a new mark with other letters
        // needs new cases.
        default: // 'A'
            c.moveTo(0, 1);
            c.lineTo(w / 2, 0);
            c.lineTo(w, 1);
            // At this height the sides stand at 0.18 and 0.82 of the width, so the bar ends just
            // inside them and the thick pen closes the gap.
            c.moveTo(w * 0.2, 0.64);
            c.lineTo(w * 0.8, 0.64);
            break;
        }
        return c;
    };

    QImage imagen(400, 250, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; the fill also leaves the corners outside the rounded card
    // transparent.
    imagen.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved.
        QPainter p(&imagen);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(marca->fondo);
        // Clear of the frame's edges, so the logo does not touch the report's first line.
        p.drawRoundedRect(QRectF(8, 14, 384, 222), 30, 30);
        p.setBrush(marca->franja);
        // The stripe lies below the letters, which span 76 to 146, and inside the card, which ends
        // at 236.
        p.drawRoundedRect(QRectF(70, 172, 260, 14), 7, 7);

        const double espacio = 0.32, unidad = 40, alto = 70;
        // Starts one gap short because n letters have n - 1 gaps between them. The first company's
        // widths add up to 5.92, plus 6 gaps of 0.32 gives 7.84; at 40 pixels that is 313.6, so
        // the drawing starts at x = 43.2.
        double total = -espacio;
        for (const TLetra &l : letras)
            total += l.ancho + espacio;
        double x = (imagen.width() - total * unidad) / 2;
        QPen pluma(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        // Letters are scaled by 40 across and 70 down, which would make strokes uneven; a cosmetic
        // pen stays 9 pixels wide under any scale.
        pluma.setCosmetic(true);
        p.setPen(pluma);
        // Without this the stripe's brush would still be set and would fill the inside of the
        // letters.
        p.setBrush(Qt::NoBrush);
        for (const TLetra &l : letras) {
            // Each letter gets its own shift and scale, and restore drops them; otherwise they
            // would add up from one letter to the next.
            p.save();
            p.translate(x, 76);
            p.scale(unidad, alto);
            p.drawPath(trazo(l.letra, l.ancho));
            p.restore();
            // Advances in image pixels: after the first C, (0.85 + 0.32) x 40 = 46.8.
            x += (l.ancho + espacio) * unidad;
        }
    }
    QByteArray png;
    QBuffer destino(&png);
    destino.open(QIODevice::WriteOnly);
    // A failed encoding raises an exception, so an empty result keeps its one meaning of "no mark
    // for this company".
    if (!imagen.save(&destino, "PNG"))
        throw rtl::Exception(T("No se pudo generar el logo de demostración."));
    return png;
}

// Neither commits nor rolls back: on an exception the rows already inserted stay in the caller's
// transaction, and undoing them is up to the caller. Returns the number of movements alone,
// without companies or geography.
int TBdDemo::CargarEnTransaccion(QSqlDatabase &pBd)
{
    // Called for its exception on an unsupported driver; the dialect itself is not needed, as the
    // inserts are the same for both.
    TBdEsquema::Dialecto(pBd);
    CargarEmpresas(pBd);
    CargarGeografia(pBd);
    return CargarMovimientos(pBd);
}

int TBdDemo::Cargar(QSqlDatabase &pBd)
{
    // Checked before the transaction opens, so that a wrong driver leaves nothing to roll back.
    TBdEsquema::Dialecto(pBd);
    if (!pBd.transaction())
        throw rtl::Exception(T("No se pudo iniciar la transacción de la demostración: %1").arg(pBd.lastError().text()));
    try {
        const int movimientos = CargarEnTransaccion(pBd);
        if (!pBd.commit())
            throw rtl::Exception(T("No se pudieron confirmar los datos de demostración: %1").arg(pBd.lastError().text()));
        return movimientos;
    } catch (...) {
        // Removes everything loaded so far, also when the commit was what failed, and passes the
        // original exception on.
        pBd.rollback();
        throw;
    }
}
