#include "generator/planocontable.h"

#include "generator/eregistro.h"
#include "library/gnformato.h"
#include "platform/core/codepage.h"
#include "platform/core/datetext.h"
#include "platform/core/decimaldigits.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/core/numbertext.h"
#include "platform/core/patternformat.h"
#include "platform/core/text.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>

using rtl::T;

namespace {

constexpr TCampoPlano campo(qint16 n, qint16 pos, qint16 ancho, const char16_t *nombre, TReglaPlano regla, bool ceros = false)
{
    return {n, pos, ancho, QStringView(nombre), regla, ceros};
}

constexpr auto R = TReglaPlano::R;
constexpr auto L = TReglaPlano::L;
constexpr auto Z = TReglaPlano::Z;

const std::array<TCampoPlano, 44> Layout = {{
    campo(1, 1, 4, u"TIP_DOCU", R),
    campo(2, 5, 4, u"TIP_CONC", R),
    campo(3, 9, 8, u"NUM_DOCU", R),
    campo(4, 17, 10, u"FEC_HAPN", R),
    campo(5, 27, 16, u"COD_CUEN", L),
    campo(6, 43, 16, u"CCO_RELA", R),
    campo(7, 59, 16, u"COD_TERC", R),
    campo(8, 75, 4, u"DOC_SOPO", R),
    campo(9, 79, 16, u"NUM_DOCS", L),
    campo(10, 95, 2, u"NUM_VENC", L),
    campo(11, 97, 3, u"filler", R),
    campo(12, 100, 10, u"FEC_EMIS", R),
    campo(13, 110, 10, u"FEC_VENC", R),
    campo(14, 120, 10, u"filler", R),
    campo(15, 130, 17, u"filler", Z, true),
    campo(16, 147, 8, u"filler", Z, true),
    campo(17, 155, 16, u"filler", R),
    campo(18, 171, 17, u"filler", Z, true),
    campo(19, 188, 17, u"filler", Z, true),
    campo(20, 205, 17, u"filler", Z, true),
    campo(21, 222, 10, u"filler", R),
    campo(22, 232, 17, u"filler", Z, true),
    campo(23, 249, 17, u"filler", Z, true),
    campo(24, 266, 17, u"VLR_DEBI", Z),
    campo(25, 283, 17, u"VLR_CRED", Z),
    campo(26, 300, 64, u"OBS_ERVA", R),
    campo(27, 364, 4, u"CON_TABL", R),
    campo(28, 368, 4, u"filler", R),
    campo(29, 372, 16, u"filler", R),
    campo(30, 388, 4, u"filler", R),
    campo(31, 392, 17, u"filler", R),
    campo(32, 409, 4, u"filler", R),
    campo(33, 413, 2, u"filler", R),
    campo(34, 415, 10, u"filler", R),
    campo(35, 425, 16, u"filler", R),
    campo(36, 441, 4, u"filler", R),
    campo(37, 445, 4, u"filler", R),
    campo(38, 449, 16, u"filler", R),
    campo(39, 465, 16, u"filler", R),
    campo(40, 481, 9, u"filler", R),
    campo(41, 490, 9, u"filler", R),
    campo(42, 499, 1, u"filler", R),
    campo(43, 500, 10, u"filler", R),
    campo(44, 510, 2, u"filler", R),
}};

// Writes one field at `p` and moves `p` past it.
void agregar(QChar *&p, const TCampoPlano &c, QStringView valor)
{
    switch (c.regla) {
    case TReglaPlano::R:
        p += TGnFormato::CorregirLongitudEn(p, c.ancho, valor, u'I', u' ', u'D');
        break;
    case TReglaPlano::L:
        p += TGnFormato::CorregirLongitudEn(p, c.ancho, valor, u'D', u' ', u'I');
        break;
    case TReglaPlano::Z:
        p += TGnFormato::CorregirLongitudEn(p, c.ancho, valor, u'I', u'0', u'D');
        break;
    }
}

// Room for the digits of any whole number a line holds; an amount has at most DigitosImporte.
using TCifras = rtl::TDigitosEntero;
static_assert(std::tuple_size_v<TCifras> >= TPlanoContable::DigitosImporte);

// What the pattern "###.00" writes, without its decimal separator: the whole
// part without leading zeros, then two decimals rounded half away from zero.
QStringView textoImporte(TCifras &b, double v)
{
    if (!std::isfinite(v))
        throw ERegistro(QStringLiteral("VAL_TRAN"), rtl::FloatToStr(v),
                        T("El valor %1 no es un importe: la suma de sus movimientos no es un número finito").arg(rtl::FloatToStr(v)));
    const double centavos = std::fabs(v) * 100;
    if (centavos < 1e12) {
        // Away from a half, the binary product rounds as the decimal amount does.
        const double fraccion = centavos - std::floor(centavos);
        if (std::fabs(fraccion - 0.5) > 1e-3) {
            const qint64 redondeado = std::llround(centavos);
            if (redondeado < 10) {
                b[0] = u'0';
                b[1] = char16_t(u'0' + redondeado);
                return {b.data(), 2};
            }
            return rtl::IntToStr(redondeado, b);
        }
    }
    rtl::DecimalDigits d = rtl::DecimalDigits::of(std::fabs(v));
    d.roundToDecimals(2);
    const int primera = std::max(d.exponent - 1, -1);
    if (primera + 3 > TPlanoContable::DigitosImporte)
        throw ERegistro(QStringLiteral("VAL_TRAN"), rtl::FloatToStr(v),
                        T("El valor %1 no cabe en los %2 dígitos del campo de valor").arg(rtl::FloatToStr(v)).arg(TPlanoContable::DigitosImporte));
    qsizetype n = 0;
    for (int potencia = primera; potencia >= -2; --potencia)
        b[size_t(n++)] = char16_t(d.digitAt(potencia));
    return {b.data(), n};
}

// The third party in the general format: an integral value as its digits, any other with
// up to 15 significant digits, rounded once from the binary value, and no exponent. False
// when that text would not give the value back within the field: a digit beyond the
// fifteenth, an exponent, or more characters than the field holds.
bool textoTercero(double v, TCifras &b, QStringView &texto)
{
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        texto = rtl::IntToStr(qint64(v), b);
        return true;
    }
    if (!std::isfinite(v))
        return false;
    // "-d.ddddddddddddddde-XX"
    char cientifico[32];
    const char *const fin = std::to_chars(cientifico, cientifico + sizeof cientifico, v, std::chars_format::scientific, 14).ptr;
    double leido = 0;
    std::from_chars(cientifico, fin, leido, std::chars_format::scientific);
    if (leido != v)
        return false;
    const char *p = cientifico;
    const bool negativo = *p == '-';
    p += negativo;
    const char *const digitos = p;
    const char *const e = std::find(p, fin, 'e');
    const char *ultimo = e - 1;
    while (*ultimo == '0' || *ultimo == '.')
        --ultimo;
    int exponente = 0;
    std::from_chars(e + 1 + (e[1] == '+'), fin, exponente);
    if (exponente >= 15 || exponente < -5)
        return false;
    const QChar separador = rtl::FormatSettings().DecimalSeparator;
    // Past the buffer only the count goes on: such a text fails anyway.
    qsizetype n = 0;
    const auto poner = [&b, &n](QChar c) {
        if (size_t(n) < b.size())
            b[size_t(n)] = c.unicode();
        ++n;
    };
    if (negativo)
        poner(u'-');
    if (exponente < 0) {
        poner(u'0');
        poner(separador);
        for (int k = -1; k > exponente; --k)
            poner(u'0');
    }
    int potencia = exponente;
    for (const char *d = digitos; d <= ultimo; ++d) {
        if (*d == '.')
            continue;
        if (potencia == -1 && exponente >= 0)
            poner(separador);
        poner(QChar::fromLatin1(*d));
        --potencia;
    }
    for (; potencia >= 0; --potencia)
        poner(u'0');
    texto = QStringView(b.data(), std::min(n, qsizetype(b.size())));
    return n <= Layout[6].ancho;
}

QString textoValor(double v)
{
    if (v == std::trunc(v) && std::fabs(v) < 9e18)
        return QString::number(qint64(v));
    return rtl::FloatToStr(v, 17);
}

// Code point at `i`, a surrogate pair taken as one character.
char32_t puntoDeCodigo(QStringView texto, qsizetype i)
{
    const QChar c = texto[i];
    if (c.isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, texto[i + 1]);
    return c.unicode();
}

// Whether a message may show the character itself: a control, a lone surrogate or a
// line separator would break the log or the window that shows it.
bool visible(char32_t u)
{
    const auto categoria = QChar::category(u);
    return QChar::isPrint(u) && categoria != QChar::Separator_Line && categoria != QChar::Separator_Paragraph;
}

// «✓» (U+2713); only the code point for a character a message cannot show.
QString nombreCaracter(char32_t u)
{
    return visible(u) ? T("«%1» (%2)").arg(QString::fromUcs4(&u, 1), rtl::CodigoUnicode(u)) : rtl::CodigoUnicode(u);
}

// A value the user typed for the whole run: it must go whole, and unchanged, into its field.
void revisarValor(QStringView valor, const QString &nombre, const QString &falta, const TCampoPlano &campo,
                  const rtl::TCodePage *cp)
{
    // Blanks alone say nothing: the field would go out empty.
    if (valor.trimmed().isEmpty())
        throw EDatosPlano(falta);
    for (qsizetype i = 0; i < valor.size(); ++i) {
        const char32_t u = puntoDeCodigo(valor, i);
        if (!visible(u))
            throw EDatosPlano(T("%1 tiene el carácter de control %2 en la posición %3").arg(nombre, rtl::CodigoUnicode(u), QString::number(i + 1)));
        i += u > 0xFFFF;
    }
    QByteArray bytes;
    qsizetype mala = -1;
    if (cp && !cp->encode(valor, bytes, &mala))
        throw EDatosPlano(T("%1 tiene el carácter %2, que no existe en la página de códigos %3")
                              .arg(nombre, nombreCaracter(puntoDeCodigo(valor, mala)), cp->name()));
    if (valor.size() > campo.ancho)
        throw EDatosPlano(T("%1 tiene %2 caracteres; el archivo admite como máximo %3")
                              .arg(nombre, QString::number(valor.size()), QString::number(campo.ancho)));
}

TDatosPlano preparar(const QString &fecProcTexto, const QString &contabilidad, const rtl::TCodePage *cp)
{
    const auto &c = Layout;
    revisarValor(fecProcTexto, T("La fecha de proceso"), T("Falta la fecha de proceso"), c[3], cp);
    TDatosPlano d;
    d.FecProcTexto = fecProcTexto;
    try {
        d.FecProc = rtl::StrToDate(fecProcTexto);
    } catch (const rtl::EConvertError &e) {
        throw EDatosPlano(e.message());
    }
    revisarValor(contabilidad, T("El código de contabilidad"), T("Falta el código de contabilidad"), c[26], cp);
    d.FechaTexto = TGnFormato::FormatearFecha(d.FecProc, QStringLiteral("DD/MM/YYYY"));
    const QString periodo = TGnFormato::FormatearFecha(d.FecProc, QStringLiteral("YYYYMM"));
    d.PeriodoNomina = periodo + QStringLiteral("01");
    d.PeriodoProveedor = periodo + QStringLiteral("02");
    d.Contabilidad = contabilidad;

    // Every field that does not depend on the record, each by its own rule.
    const QString cero = QStringLiteral("0");
    d.Plantilla = QString(TPlanoContable::LongitudLinea, u' ');
    const auto poner = [&d](const TCampoPlano &campo, QStringView valor) {
        QChar *p = d.Plantilla.data() + campo.posicion - 1;
        agregar(p, campo, valor);
    };
    poner(c[0], u"1101");
    poner(c[3], d.FecProcTexto);
    poner(c[8], d.FechaTexto);
    poner(c[9], u"1");
    poner(c[10], {});
    poner(c[11], d.FechaTexto);
    poner(c[12], d.FechaTexto);
    for (int i = 13; i < 23; ++i)
        poner(c[i], c[i].ceros ? QStringView(cero) : QStringView());
    poner(c[26], d.Contabilidad);
    for (int i = 27; i < 44; ++i)
        poner(c[i], {});

    // What the run puts on every line (the template, the date separator of the locale,
    // the kind and period of both types) must be writable before any record is read.
    if (cp) {
        TRegistroAgrupado r;
        QString linea;
        QByteArray bytes;
        for (const QString &tipo : {QStringLiteral("P"), QStringLiteral("N")}) {
            r.TIP_CONT = tipo;
            TPlanoContable::Linea(linea, r, d);
            qsizetype mala = -1;
            if (!cp->encode(linea, bytes, &mala, rtl::TCodePage::ControlChars::Refuse))
                throw EDatosPlano(TPlanoContable::MotivoCaracter(linea, mala, cp->name()));
        }
    }
    return d;
}

} // namespace

TDatosPlano TDatosPlano::Preparar(const QString &fecProcTexto, const QString &contabilidad, const rtl::TCodePage &cp)
{
    return preparar(fecProcTexto, contabilidad, &cp);
}

TDatosPlano TDatosPlano::Preparar(const QString &fecProcTexto, const QString &contabilidad)
{
    return preparar(fecProcTexto, contabilidad, nullptr);
}

const TCampoPlano *TPlanoContable::CampoEn(qsizetype indice)
{
    for (const auto &c : Layout)
        if (indice >= c.posicion - 1 && indice < c.posicion - 1 + c.ancho)
            return &c;
    return nullptr;
}

QString TPlanoContable::MotivoCaracter(QStringView linea, qsizetype indice, const QString &paginaCodigos)
{
    const char32_t u = puntoDeCodigo(linea, indice);
    const QString posicion = QString::number(indice + 1);
    const TCampoPlano *c = linea.size() == LongitudLinea ? CampoEn(indice) : nullptr;
    if (rtl::TCodePage::isControl(u))
        return c ? T("El carácter de control %1 del campo %2, posición %3 de la línea, no se admite en el archivo plano")
                       .arg(rtl::CodigoUnicode(u), c->nombre, posicion)
                 : T("El carácter de control %1 en la posición %2 de la línea no se admite en el archivo plano")
                       .arg(rtl::CodigoUnicode(u), posicion);
    return c ? T("El carácter %1 del campo %2, posición %3 de la línea, no existe en la página de códigos %4")
                   .arg(nombreCaracter(u), c->nombre, posicion, paginaCodigos)
             : T("El carácter %1 en la posición %2 de la línea no existe en la página de códigos %3")
                   .arg(nombreCaracter(u), posicion, paginaCodigos);
}

ERegistro TPlanoContable::ErrorCaracter(QStringView linea, qsizetype indice, const QString &paginaCodigos)
{
    const TCampoPlano *c = linea.size() == LongitudLinea ? CampoEn(indice) : nullptr;
    if (!c)
        return ERegistro({}, {}, MotivoCaracter(linea, indice, paginaCodigos));
    // The value without the blanks its rule pads it with.
    QStringView valor = Campo(linea, *c);
    if (c->regla == TReglaPlano::R)
        while (valor.startsWith(u' '))
            valor = valor.sliced(1);
    else if (c->regla == TReglaPlano::L)
        while (valor.endsWith(u' '))
            valor.chop(1);
    return ERegistro(c->nombre.toString(), valor.toString(), MotivoCaracter(linea, indice, paginaCodigos));
}

const std::array<TCampoPlano, 44> &TPlanoContable::Campos() { return Layout; }

QString TPlanoContable::TextoImporte(double v)
{
    TCifras b;
    return textoImporte(b, v).toString();
}

QString TPlanoContable::Linea(const TRegistroAgrupado &r, const TDatosPlano &d)
{
    QString linea;
    Linea(linea, r, d);
    return linea;
}

void TPlanoContable::Linea(QString &linea, const TRegistroAgrupado &r, const TDatosPlano &d)
{
    const bool prov = r.TIP_CONT == u"P";
    const double tercero = r.COD_TERC.isClear() ? 0 : r.COD_TERC.toDouble();
    const auto &c = Layout;
    // The fields that are the same on every line of the run come from the template.
    linea.resize(LongitudLinea);
    QChar *const inicio = linea.data();
    std::copy_n(d.Plantilla.constData(), LongitudLinea, inicio);
    const auto poner = [inicio](const TCampoPlano &campo, QStringView valor) {
        QChar *p = inicio + campo.posicion - 1;
        agregar(p, campo, valor);
    };
    poner(c[1], prov ? u"PROV" : u"PAG");
    poner(c[2], prov ? d.PeriodoProveedor : d.PeriodoNomina);
    poner(c[4], r.COD_CUEN);
    poner(c[5], r.CCO_RELA);
    // Digits go through buffers on the stack: this runs once per line of a long file.
    if (tercero == 0) {
        poner(c[6], {});
    } else {
        TCifras texto;
        QStringView valor;
        if (!textoTercero(tercero, texto, valor))
            throw ERegistro(c[6].nombre.toString(), textoValor(tercero),
                            T("El tercero %1 no cabe en el campo %2 (%3 caracteres, hasta 15 cifras significativas y "
                              "sin exponente)")
                                .arg(textoValor(tercero), c[6].nombre, QString::number(c[6].ancho)));
        poner(c[6], valor);
    }
    TCifras cifras;
    poner(c[7], r.NRO_DOCU.isEmpty() ? QStringView(u"CP") : QStringView(r.NRO_DOCU));
    poner(c[23], r.NAT_TRAN == u"D" ? textoImporte(cifras, r.VAL_TRAN) : QStringView(u"0"));
    poner(c[24], r.NAT_TRAN == u"C" ? textoImporte(cifras, r.VAL_TRAN) : QStringView(u"0"));
    QVarLengthArray<QChar, 320> observacion;
    observacion.append(r.OBS_ERVA.constData(), r.OBS_ERVA.size());
    observacion.append(d.FechaTexto.constData(), d.FechaTexto.size());
    poner(c[25], QStringView(observacion.constData(), observacion.size()));
}

QString TPlanoContable::TextoCentesimos(qint64 centesimos)
{
    const qint64 absoluto = centesimos < 0 ? -centesimos : centesimos;
    return T("%1%2%3%4")
        .arg(centesimos < 0 ? QStringLiteral("-") : QString())
        .arg(absoluto / 100)
        .arg(rtl::FormatSettings().DecimalSeparator)
        .arg(absoluto % 100, 2, 10, QChar(u'0'));
}
