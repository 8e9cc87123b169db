/*
 * Loads a settings file once, in the constructor, into hashes from section to key to value; the
 * read methods then only look things up there. The bytes become text, the text lines, and each
 * line is filed under the section header last seen. The same folding of names is applied on
 * loading and on lookup, so both sides meet whatever the letter case.
 */
#include "platform/core/inifile.h"

#include "platform/core/archivoacotado.h"

#include "platform/core/numbertext.h"
#include "platform/core/text.h"

#include <QFile>
#include <QStringDecoder>

#include <limits>

namespace rtl {

namespace {

QString clave(const QString &nombre) { return Trim(nombre).toCaseFolded(); }

// Settings files are UTF-8 (with or without a byte-order mark) or, failing
// that, in the single-byte code page, read here as Latin-1.
QString decodificar(const QByteArray &bytes)
{
    // Stateless makes a sequence cut short at the end count as an error too. One bad sequence
    // sends the whole file to Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = utf8.decode(bytes);
    if (utf8.hasError())
        texto = QString::fromLatin1(bytes);
    // Trim keeps U+FEFF, so a mark left here would hide a header on the first line.
    if (texto.startsWith(QChar(0xFEFF)))
        texto.remove(0, 1);
    return texto;
}

QString sinComillas(const QString &v)
{
    // The size test keeps a lone quote from matching itself. Only one pair goes, and blanks inside
    // it stay.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName)
{
    // Settings are small: a file that is none, or too large, is refused instead of read for ever.
    const std::optional<QByteArray> bytes = LeerArchivoAcotado(fileName, MaximoBytes, T("el archivo de configuración"));
    if (!bytes)
        return;
    const QString texto = decodificar(*bytes);

    Claves *actual = nullptr;
    const QStringList lineas = texto.split(u'\n');
    for (const QString &bruta : lineas) {
        const QString linea = Trim(bruta);
        if (linea.isEmpty() || linea.startsWith(u';'))
            continue;
        if (linea.startsWith(u'[')) {
            const qsizetype cierre = linea.indexOf(u']');
            const QString nombre = clave(linea.mid(1, cierre < 0 ? -1 : cierre - 1));
            // A repeated section sets actual to null, which skips its keys. The pointer holds
            // while keys are read, since m_secciones grows only here.
            actual = m_secciones.contains(nombre) ? nullptr : &m_secciones[nombre];
            continue;
        }
        // The first "=" splits the line: "a=b=c" gives key "a" and value "b=c".
        const qsizetype igual = linea.indexOf(u'=');
        if (actual == nullptr || igual <= 0)
            continue;
        const QString nombre = clave(linea.left(igual));
        if (!nombre.isEmpty() && !actual->contains(nombre))
            actual->insert(nombre, sinComillas(Trim(linea.mid(igual + 1))));
    }
}

const QString *TIniFile::valor(const QString &section, const QString &key) const
{
    const auto s = m_secciones.constFind(clave(section));
    if (s == m_secciones.cend())
        return nullptr;
    const auto k = s->constFind(clave(key));
    return k == s->cend() ? nullptr : &*k;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const QString *v = valor(section, key);
    return v ? *v : defaultValue;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    const QString *v = valor(section, key);
    qint64 n = 0;
    // The range is checked in 64 bits before narrowing: 3000000000 gives the default.
    if (!v || !TryStrToInt(*v, n) || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return defaultValue;
    return int(n);
}

bool TIniFile::SectionExists(const QString &section) const { return m_secciones.contains(clave(section)); }

bool TIniFile::ValueExists(const QString &section, const QString &key) const { return valor(section, key) != nullptr; }

} // namespace rtl
