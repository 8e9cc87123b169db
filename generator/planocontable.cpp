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

// |v| in hundredths as the pattern "###.00" rounds it: two decimals, half away from zero.
qint64 centesimosImporte(double v)
{
    const double centavos = std::fabs(TPlanoContable::ImporteFinito(v)) * 100;
    if (centavos < 1e12) {
        // Away from a half, the binary product rounds as the decimal amount does.
        const double fraccion = centavos - std::floor(centavos);
        if (std::fabs(fraccion - 0.5) > 1e-3)
            return std::llround(centavos);
    }
    rtl::DecimalDigits d = rtl::DecimalDigits::of(std::fabs(v));
    d.roundToDecimals(2);
    const int primera = std::max(d.exponent - 1, -1);
    if (primera + 3 > TPlanoContable::DigitosImporte)
        throw ERegistro(QStringLiteral("VAL_TRAN"), rtl::FloatToStr(v),
                        T("El valor %1 no cabe en los %2 dígitos del campo de valor").arg(rtl::FloatToStr(v)).arg(TPlanoContable::DigitosImporte));
    qint64 n = 0;
    for (int potencia = primera; potencia >= -2; --potencia)
        n = n * 10 + (d.digitAt(potencia) - '0');
    return n;
}

// What the pattern writes without its decimal separator: the whole part without leading
// zeros, then the two decimals.
QStringView textoImporte(TCifras &b, qint64 centesimos)
{
    if (centesimos < 10) {
        b[0] = u'0';
        b[1] = char16_t(u'0' + centesimos);
        return {b.data(), 2};
    }
    return rtl::IntToStr(centesimos, b);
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
    return n <= TPlanoContable::Campo(TCampo::COD_TERC).ancho;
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
    const auto c = [](TCampo campo) -> const TCampoPlano & { return TPlanoContable::Campo(campo); };
    revisarValor(fecProcTexto, T("La fecha de proceso"), T("Falta la fecha de proceso"), c(TCampo::FEC_HAPN), cp);
    TDatosPlano d;
    d.FecProcTexto = fecProcTexto;
    try {
        d.FecProc = rtl::StrToDate(fecProcTexto);
    } catch (const rtl::EConvertError &e) {
        throw EDatosPlano(e.message());
    }
    revisarValor(contabilidad, T("El código de contabilidad"), T("Falta el código de contabilidad"), c(TCampo::CON_TABL), cp);
    d.FechaTexto = TGnFormato::FormatearFecha(d.FecProc, QStringLiteral("DD/MM/YYYY"));
    const QString periodo = TGnFormato::FormatearFecha(d.FecProc, QStringLiteral("YYYYMM"));
    d.PeriodoNomina = periodo + QStringLiteral("01");
    d.PeriodoProveedor = periodo + QStringLiteral("02");
    d.Contabilidad = contabilidad;

    // Every field that does not depend on the record, each by its own rule.
    d.Plantilla = QString(TPlanoContable::LongitudLinea, u' ');
    const auto poner = [&d](const TCampoPlano &campo, QStringView valor) {
        QChar *p = d.Plantilla.data() + campo.posicion - 1;
        agregar(p, campo, valor);
    };
    for (const TCampoPlano &campo : TPlanoContable::Campos()) {
        if (campo.relleno)
            poner(campo, campo.ceros ? QStringView(u"0") : QStringView());
        else if (!campo.fijo.isNull())
            poner(campo, campo.fijo);
    }
    poner(c(TCampo::FEC_HAPN), d.FecProcTexto);
    poner(c(TCampo::NUM_DOCS), d.FechaTexto);
    poner(c(TCampo::FEC_EMIS), d.FechaTexto);
    poner(c(TCampo::FEC_VENC), d.FechaTexto);
    poner(c(TCampo::CON_TABL), d.Contabilidad);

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
    for (const auto &c : Campos())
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

QString TPlanoContable::Ajustar(const TCampoPlano &c, QStringView valor)
{
    QString texto(c.ancho, Qt::Uninitialized);
    QChar *p = texto.data();
    agregar(p, c, valor);
    return texto;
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

QString TPlanoContable::TextoImporte(double v)
{
    TCifras b;
    return textoImporte(b, centesimosImporte(v)).toString();
}

QString TPlanoContable::Linea(const TRegistroAgrupado &r, const TDatosPlano &d)
{
    QString linea;
    Linea(linea, r, d);
    return linea;
}

double TPlanoContable::ImporteFinito(double v)
{
    if (!std::isfinite(v))
        throw ERegistro(QStringLiteral("VAL_TRAN"), rtl::FloatToStr(v),
                        T("El valor %1 no es un importe: la suma de sus movimientos no es un número finito").arg(rtl::FloatToStr(v)));
    return v;
}

TImportesPlano TPlanoContable::Importes(const TRegistroAgrupado &r)
{
    TImportesPlano importes;
    if (r.NAT_TRAN == u"D")
        importes.Debito = centesimosImporte(r.VAL_TRAN);
    else if (r.NAT_TRAN == u"C")
        importes.Credito = centesimosImporte(r.VAL_TRAN);
    return importes;
}

TImportesPlano TPlanoContable::Linea(QString &linea, const TRegistroAgrupado &r, const TDatosPlano &d)
{
    const bool prov = r.TIP_CONT == u"P";
    const double tercero = r.COD_TERC.isClear() ? 0 : r.COD_TERC.toDouble();
    // The fields that are the same on every line of the run come from the template.
    linea.resize(LongitudLinea);
    QChar *const inicio = linea.data();
    std::copy_n(d.Plantilla.constData(), LongitudLinea, inicio);
    const auto poner = [inicio](TCampo c, QStringView valor) {
        const TCampoPlano &campo = Campo(c);
        QChar *p = inicio + campo.posicion - 1;
        agregar(p, campo, valor);
    };
    poner(TCampo::TIP_CONC, prov ? u"PROV" : u"PAG");
    poner(TCampo::NUM_DOCU, prov ? d.PeriodoProveedor : d.PeriodoNomina);
    poner(TCampo::COD_CUEN, r.COD_CUEN);
    poner(TCampo::CCO_RELA, r.CCO_RELA);
    // Digits go through buffers on the stack: this runs once per line of a long file.
    if (tercero == 0) {
        poner(TCampo::COD_TERC, {});
    } else {
        TCifras texto;
        QStringView valor;
        if (!textoTercero(tercero, texto, valor)) {
            const TCampoPlano &campo = Campo(TCampo::COD_TERC);
            throw ERegistro(campo.nombre.toString(), textoValor(tercero),
                            T("El tercero %1 no cabe en el campo %2 (%3 caracteres, hasta 15 cifras significativas y "
                              "sin exponente)")
                                .arg(textoValor(tercero), campo.nombre, QString::number(campo.ancho)));
        }
        poner(TCampo::COD_TERC, valor);
    }
    TCifras cifras;
    poner(TCampo::DOC_SOPO, r.NRO_DOCU.isEmpty() ? QStringView(u"CP") : QStringView(r.NRO_DOCU));
    const TImportesPlano importes = Importes(r);
    poner(TCampo::VLR_DEBI, textoImporte(cifras, importes.Debito));
    poner(TCampo::VLR_CRED, textoImporte(cifras, importes.Credito));
    QVarLengthArray<QChar, 320> observacion;
    observacion.append(r.OBS_ERVA.constData(), r.OBS_ERVA.size());
    observacion.append(d.FechaTexto.constData(), d.FechaTexto.size());
    poner(TCampo::OBS_ERVA, QStringView(observacion.constData(), observacion.size()));
    return importes;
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
