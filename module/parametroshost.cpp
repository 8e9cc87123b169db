/*
 * Reads the texts a host passes to the module. TextoW and TextoCom copy raw UTF-16 into strings,
 * and LeerEntero builds on TextoW to get a number. The two splitting functions work on strings
 * already copied and return their parts through reference parameters.
 */
#include "module/parametroshost.h"

#include "module/cnmpncor.h"
#include "platform/core/exception.h"
#include "platform/core/numbertext.h"
#include "platform/core/text.h"

namespace {

constexpr char16_t Blanco = u' ';
constexpr char16_t Comillas = u'"';

// Cuts code units up to 32, control characters included, from both ends. The result is a view,
// valid only while the text behind it is unchanged.
QStringView Recortar(QStringView s)
{
    qsizetype ini = 0;
    qsizetype fin = s.size();
    while (ini < fin && s[ini].unicode() <= 32)
        ++ini;
    while (fin > ini && s[fin - 1].unicode() <= 32)
        --fin;
    return s.sliced(ini, fin - ini);
}

} // namespace

// Each pass takes one item off the front of s: 12 "AND X=1" 7 gives the list 12, 7 and leaves AND
// X=1 in pStParHpv. The condition needs its quotes, or it would be split at the blanks.
void SepararParametros(QString &pStParHpv, QStringList &pSlParams)
{
    QString s = pStParHpv;
    pSlParams = QStringList();
    while (!Recortar(s).isEmpty()) {
        const QStringView sRecortado = Recortar(s);
        QString token;
        bool entreComillas = false;
        for (const QChar c : std::as_const(s)) {
            if (c != Blanco && c != Comillas)
                token += c;
            if (c == Blanco)
                break;
            // Trimming never lengthens the token: a shorter one cannot equal S trimmed.
            if (token.size() >= sRecortado.size() && Recortar(token) == sRecortado)
                break;
            if (c == Comillas) {
                entreComillas = true;
                break;
            }
        }
        if (entreComillas) {
            s.remove(0, 1);
            const qsizetype cierre = s.indexOf(Comillas);
            pSlParams << rtl::Trim(cierre < 0 ? QString() : s.left(cierre));
            if (cierre >= 0)
                s.remove(0, cierre + 1);
        } else {
            pSlParams << Recortar(token).toString();
            if (!token.isEmpty())
                if (const qsizetype i = s.indexOf(token); i >= 0)
                    s.remove(i, token.size());
        }
        s = rtl::Trim(s);
    }
    s.clear();
    // Going backwards, the last match taken is the frontmost. The other matches leave the list
    // too: AND A, 5, AND B keeps 5 and returns AND A.
    for (qsizetype i = pSlParams.size() - 1; i >= 0; --i)
        if (rtl::UpperCase(pSlParams[i]).startsWith(QStringLiteral("AND")))
            s = pSlParams.takeAt(i);
    pStParHpv = s;
}

void SepararVersionFecha(const QString &pStTexto, QString &pStVersion, QString &pStFecha)
{
    // Only the first ";" separates: "7;A;B" gives "7" and "A;B".
    const qsizetype i = pStTexto.indexOf(u';');
    pStVersion = i < 0 ? pStTexto : pStTexto.left(i);
    pStFecha = i < 0 ? QString() : pStTexto.mid(i + 1);
}

// The host's code units as they are: QString::fromUtf16 would take a leading U+FEFF or U+FFFE
// for a byte-order mark, dropping it or swapping every byte of the text.
QString TextoW(const char16_t *pStTexto) { return pStTexto ? QStringView(pStTexto).toString() : QString(); }

QString TextoCom(const char16_t *pStTexto)
{
    return pStTexto ? QStringView(pStTexto, qsizetype(CnmLargoTextoCom(pStTexto))).toString() : QString();
}

bool LeerEntero(const char16_t *pStTexto, qint32 &pInValor)
{
    if (!pStTexto)
        return false;
    try {
        // When the conversion raises, pInValor keeps the value it had.
        pInValor = rtl::StrToInt(TextoW(pStTexto));
        return true;
    } catch (const rtl::EConvertError &) {
        return false;
    }
}
