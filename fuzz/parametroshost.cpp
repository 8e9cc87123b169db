// The module's host parameter string and the texts of CambiarTamanoW. The first byte picks how
// the rest becomes UTF-16 (UTF-8, or code units as they come, lone surrogates and nulls
// included); the text is split as the host parameter string, and its parts before and after the
// first ";" are read as the width and the height.
#include "fuzz.h"

#include "module/cnmpncor.h"
#include "module/parametroshost.h"

#include <QStringList>

#include <limits>
#include <string>

namespace {

bool EsBlanco(QChar c) { return c.unicode() <= 32; }

QString Recortar(const QString &s)
{
    qsizetype i = 0;
    qsizetype f = s.size();
    while (i < f && EsBlanco(s[i]))
        ++i;
    while (f > i && EsBlanco(s[f - 1]))
        --f;
    return s.mid(i, f - i);
}

// Without double quotes an item is what comes before the next blank, the text trimmed after each.
QStringList ItemsSinComillas(QString s)
{
    QStringList items;
    while (!Recortar(s).isEmpty()) {
        qsizetype blanco = s.indexOf(u' ');
        if (blanco < 0)
            blanco = s.size();
        items << Recortar(s.left(blanco));
        s = Recortar(s.mid(blanco));
    }
    return items;
}

// A decimal integer between blanks: optional sign, ASCII digits, in 32 bits.
bool EnteroEsperado(const QString &texto, qint32 &valor)
{
    qsizetype i = 0;
    qsizetype f = texto.size();
    while (i < f && EsBlanco(texto[i]))
        ++i;
    while (f > i && EsBlanco(texto[f - 1]))
        --f;
    bool negativo = false;
    if (i < f && (texto[i] == u'+' || texto[i] == u'-'))
        negativo = texto[i++] == u'-';
    if (i == f)
        return false;
    qint64 v = 0;
    for (; i < f; ++i) {
        const char16_t c = texto[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        if (v > qint64(std::numeric_limits<qint32>::max()) + 1)
            return false;
    }
    v = negativo ? -v : v;
    if (v > std::numeric_limits<qint32>::max() || v < std::numeric_limits<qint32>::min())
        return false;
    valor = qint32(v);
    return true;
}

void Entero(const QString &texto)
{
    // The host's text ends at its first null.
    std::u16string terminado(reinterpret_cast<const char16_t *>(texto.utf16()), size_t(texto.size()));
    const QString hastaNulo = QStringView(terminado.c_str()).toString();
    qint32 leido = 0;
    qint32 esperado = 0;
    const bool lee = LeerEntero(terminado.c_str(), leido);
    CNM_EXIGIR(lee == EnteroEsperado(hastaNulo, esperado));
    CNM_EXIGIR(!lee || leido == esperado);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t n)
{
    fuzz::TEntrada entrada(datos, n);
    const bool unidades = entrada.Byte() & 1;
    QString texto;
    if (unidades) {
        const QByteArray resto = entrada.Resto();
        texto = QStringView(reinterpret_cast<const char16_t *>(resto.constData()), resto.size() / 2).toString();
    } else {
        texto = entrada.RestoUtf8();
    }

    QString filtro = texto;
    QStringList lista;
    SepararParametros(filtro, lista);
    qsizetype letras = 0;
    for (const QString &item : std::as_const(lista)) {
        CNM_EXIGIR(item == Recortar(item));
        CNM_EXIGIR(!item.toUpper().startsWith(QStringLiteral("AND")));
        letras += item.size();
    }
    CNM_EXIGIR(filtro == Recortar(filtro));
    CNM_EXIGIR(filtro.isEmpty() || filtro.toUpper().startsWith(QStringLiteral("AND")));
    CNM_EXIGIR(letras + filtro.size() <= texto.size());
    if (Recortar(texto).isEmpty())
        CNM_EXIGIR(lista.isEmpty() && filtro.isEmpty());
    if (!texto.contains(u'"')) {
        QStringList items = ItemsSinComillas(texto);
        QString esperado;
        for (qsizetype i = items.size() - 1; i >= 0; --i)
            if (items[i].toUpper().startsWith(QStringLiteral("AND")))
                esperado = items.takeAt(i);
        CNM_EXIGIR(lista == items);
        CNM_EXIGIR(filtro == esperado);
    }

    const qsizetype puntoYComa = texto.indexOf(u';');
    Entero(texto.left(puntoYComa));
    Entero(puntoYComa < 0 ? QString() : texto.mid(puntoYComa + 1));

    const CnmTextoCom com = CnmCrearTextoCom(reinterpret_cast<const char16_t *>(texto.utf16()), uint32_t(texto.size()));
    CNM_EXIGIR(com && TextoCom(com) == texto);
    CnmLiberarTextoCom(com);
    return 0;
}
