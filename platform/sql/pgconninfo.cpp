/*
 * Turns a PostgreSQL connection text into SConnectionSettings and writes extra options back as
 * quoted pairs. Parse trims the text and hands it to leerUri or leerPares; both pass what they
 * read to one TPares, which applies the rules common to the two forms, and Parse then shares the
 * pairs out among the fields of the settings. A refusal leaves as an Exception, so the caller gets
 * whole settings or none. Password keywords are turned away while reading, before the settings are
 * built.
 */
#include "platform/sql/pgconninfo.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

#include <QRegularExpression>

namespace rtl {

namespace {

const QString Contrasena = QStringLiteral(
    "La conexión a PostgreSQL no puede llevar la contraseña: quítela y use la variable PGPASSWORD o el archivo de "
    "contraseñas (~/.pgpass, o el que nombre PGPASSFILE), que PostgreSQL lee por sí mismo.");

[[noreturn]] void fallar(const QString &pMotivo)
{
    throw Exception(T("La conexión a PostgreSQL no se entiende: %1").arg(pMotivo));
}

// Compares letter for letter, so the callers lower the keyword first; "PASSWORD" as typed would
// not match.
bool esSecreto(const QString &pClave) { return pClave == u"password" || pClave == u"sslpassword"; }

bool esUri(const QString &pTexto)
{
    return pTexto.startsWith(u"postgresql://", Qt::CaseInsensitive) || pTexto.startsWith(u"postgres://", Qt::CaseInsensitive);
}

/// The pairs as read, keywords in small letters; a secret is refused before its value is read.
class TPares
{
public:
    void Agregar(QString pClave, QString pValor)
    {
        pClave = pClave.toLower();
        // Must come before the keyword check: Keywords() lists both password keywords, which would
        // otherwise pass as ordinary parameters.
        if (esSecreto(pClave))
            throw Exception(Contrasena);
        if (!PgConnInfo::Keywords().contains(pClave))
            fallar(T("«%1» no es un parámetro de conexión de PostgreSQL.").arg(pClave));
        // Stored keywords are already in small letters, so "HOST=a host=b" fails on its second
        // pair instead of one value silently winning.
        for (const auto &p : m_pares)
            if (p.first == pClave)
                fallar(T("el parámetro «%1» se da dos veces.").arg(pClave));
        // The driver turns ';' of its options into blanks.
        if (pValor.contains(u';'))
            fallar(T("el valor de «%1» tiene «;», que el controlador no transmite.").arg(pClave));
        m_pares.append({pClave, pValor});
    }
    const QList<std::pair<QString, QString>> &Pares() const { return m_pares; }

private:
    // In the order read; each keyword is known, appears once, and has a value without ';'.
    QList<std::pair<QString, QString>> m_pares;
};

// libpq's isspace(), in the C locale.
bool blanco(QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// One pass with the index i; each round takes a keyword, its '=' and its value. "host=h dbname='a
// b'" gives (host, h) and (dbname, a b), and an empty text gives no pairs.
void leerPares(const QString &t, TPares &pPares)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    // The last keyword accepted, which lets a message point at the place of the error without
    // showing the word found there.
    QString anterior;
    while (true) {
        while (i < n && blanco(t[i]))
            ++i;
        if (i >= n)
            return;
        const qsizetype inicio = i;
        while (i < n && !blanco(t[i]) && t[i] != u'=')
            ++i;
        const QString clave = t.mid(inicio, i - inicio);
        while (i < n && blanco(t[i]))
            ++i;
        // The word itself is not shown: it may be a stray password.
        if (i >= n || t[i] != u'=')
            fallar(anterior.isEmpty() ? T("el texto no tiene la forma clave=valor.")
                                      : T("lo que sigue a «%1» no tiene la forma clave=valor.").arg(anterior));
        if (clave.isEmpty())
            fallar(T("falta el nombre de un parámetro antes de «=»."));
        // Agregar checks this too, but only once the value has been read; here the text after '='
        // is not even copied.
        if (esSecreto(clave.toLower()))
            throw Exception(Contrasena);
        ++i;
        // Blanks after '=' do not end the value, so an empty one has to be written as ''. With
        // "host= port=5" the host becomes "port=5".
        while (i < n && blanco(t[i]))
            ++i;
        QString valor;
        if (i < n && t[i] == u'\'') {
            ++i;
            bool cerrado = false;
            while (i < n) {
                // An escaped quote is taken as text and does not close the value. A backslash that
                // ends the text has nothing to escape; it is added as it is and the value then
                // fails as unclosed.
                if (t[i] == u'\\' && i + 1 < n) {
                    valor += t[i + 1];
                    i += 2;
                } else if (t[i] == u'\'') {
                    // Steps past the closing quote. No blank is required after it, so the next
                    // round may find a keyword right there.
                    ++i;
                    cerrado = true;
                    break;
                } else {
                    valor += t[i++];
                }
            }
            if (!cerrado)
                fallar(T("falta la comilla que cierra el valor de «%1».").arg(clave));
        } else {
            while (i < n && !blanco(t[i])) {
                if (t[i] == u'\\' && i + 1 < n)
                    ++i;
                valor += t[i++];
            }
        }
        pPares.Agregar(clave, valor);
        anterior = clave;
    }
}

// Gives -1 for anything but a hexadecimal digit, which the caller tells apart from the digit 0.
int cifraHex(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

/// %XX escapes of a URI part, read as UTF-8; pQue names the part in messages.
QString decodificar(QStringView pParte, const QString &pQue)
{
    // Escapes are gathered as bytes and decoded together at the end, because one character may
    // span several: "%C3%B1" becomes the bytes C3 B1 and then "ñ".
    QByteArray bytes;
    // Start of the plain stretch not copied yet; it is copied when an escape or the end is
    // reached.
    qsizetype tramo = 0;
    for (qsizetype i = 0; i < pParte.size(); ++i) {
        if (pParte[i] != u'%')
            continue;
        bytes += pParte.mid(tramo, i - tramo).toUtf8();
        // The bounds are tested first, so an escape cut short at the end, such as "%4", yields -1
        // and is refused.
        const int alta = i + 1 < pParte.size() ? cifraHex(pParte[i + 1]) : -1;
        const int baja = i + 2 < pParte.size() ? cifraHex(pParte[i + 2]) : -1;
        if (alta < 0 || baja < 0)
            fallar(T("%1 tiene un «%» que no va seguido de dos cifras hexadecimales.").arg(pQue));
        if (alta == 0 && baja == 0)
            fallar(pQue + QStringLiteral(" tiene «%00», un carácter nulo."));
        // "%2F" gives 2 * 16 + 15 = 47, the character '/'.
        bytes += char(alta * 16 + baja);
        // Skips the two digits, and the loop's own step skips the '%'. The result is not scanned
        // again, so "%2541" ends as "%41".
        i += 2;
        tramo = i + 1;
    }
    bytes += pParte.mid(tramo).toUtf8();
    return QString::fromUtf8(bytes);
}

void leerUri(const QString &t, TPares &pPares)
{
    qsizetype i = t.indexOf(u"://") + 3;
    const qsizetype n = t.size();
    // Index of the first character of fin from desde on, or n when there is none, so the callers
    // can cut the part without a special case.
    const auto hasta = [&](qsizetype desde, QStringView fin) {
        qsizetype j = desde;
        while (j < n && !fin.contains(t[j]))
            ++j;
        return j;
    };

    // user[:password]@
    const qsizetype arroba = hasta(i, u"@/?");
    // The search also stops at '/' and '?', so an '@' in the path or the query is not taken as the
    // end of a user.
    if (arroba < n && t[arroba] == u'@') {
        const QStringView usuario = QStringView(t).mid(i, arroba - i);
        // Tested on the raw text: "ana:@h" is refused even with nothing after the colon, while
        // "a%3Ab" is a user name that holds one.
        if (usuario.contains(u':'))
            throw Exception(Contrasena);
        if (!usuario.isEmpty())
            pPares.Agregar(QStringLiteral("user"), decodificar(usuario, T("El usuario")));
        i = arroba + 1;
    }

    // host[:port][,host[:port]]...
    QStringList servidores, puertos;
    // Set once some server has a ':'. The port list then has an entry for each server, empty ones
    // included, so that both lists line up.
    bool conPuerto = false;
    while (true) {
        QString servidor;
        // An IPv6 address has colons of its own, so it is read up to ']' before a port is looked
        // for. The brackets are dropped.
        if (i < n && t[i] == u'[') {
            const qsizetype cierre = t.indexOf(u']', i);
            if (cierre < 0)
                fallar(T("falta el «]» que cierra la dirección IPv6."));
            servidor = t.mid(i + 1, cierre - i - 1);
            i = cierre + 1;
            if (i < n && !QStringView(u":,/?").contains(t[i]))
                fallar(T("después de «]» va «:», «,», «/» o «?»."));
        } else {
            const qsizetype fin = hasta(i, u":,/?");
            servidor = decodificar(QStringView(t).mid(i, fin - i), T("El servidor"));
            i = fin;
        }
        QString puerto;
        if (i < n && t[i] == u':') {
            const qsizetype fin = hasta(i + 1, u",/?");
            puerto = decodificar(QStringView(t).mid(i + 1, fin - i - 1), T("El puerto"));
            conPuerto = true;
            i = fin;
        }
        servidores << servidor;
        puertos << puerto;
        if (i < n && t[i] == u',') {
            ++i;
            continue;
        }
        break;
    }
    if (servidores.size() > 1 || !servidores.first().isEmpty())
        pPares.Agregar(QStringLiteral("host"), servidores.join(u','));
    if (conPuerto)
        pPares.Agregar(QStringLiteral("port"), puertos.join(u','));

    // /dbname
    if (i < n && t[i] == u'/') {
        const qsizetype fin = hasta(i + 1, u"?");
        const QString base = decodificar(QStringView(t).mid(i + 1, fin - i - 1), T("La base de datos"));
        if (!base.isEmpty())
            pPares.Agregar(QStringLiteral("dbname"), base);
        i = fin;
    }

    // ?key=value&...
    if (i < n && t[i] == u'?') {
        // Split before decoding, so "%26" inside a value does not start another parameter.
        for (const QString &parametro : t.mid(i + 1).split(u'&')) {
            if (parametro.isEmpty())
                continue;
            const qsizetype igual = parametro.indexOf(u'=');
            // Covers both a missing '=' (-1) and an empty name (0).
            if (igual <= 0)
                fallar(T("un parámetro después de «?» no tiene la forma clave=valor."));
            QString clave = decodificar(QStringView(parametro).left(igual), T("Un parámetro"));
            if (esSecreto(clave.toLower()))
                throw Exception(Contrasena);
            QString valor = decodificar(QStringView(parametro).mid(igual + 1), T("El valor de «%1»").arg(clave));
            // libpq's own shorthand of URIs.
            if (clave == u"ssl" && valor == u"true") {
                // Only this exact pair is translated. "ssl" is not in Keywords(), so with another
                // value Agregar refuses it as unknown.
                clave = QStringLiteral("sslmode");
                valor = QStringLiteral("require");
            }
            pPares.Agregar(clave, valor);
        }
    }
}

} // namespace

const QStringList &PgConnInfo::Keywords()
{
    // Small letters only, as the callers lower what they look up. The password keywords belong
    // here so that IsConnInfo recognises a text that begins with one and Parse can refuse it with
    // the proper message.
    static const QStringList claves = {
        QStringLiteral("host"), QStringLiteral("hostaddr"), QStringLiteral("port"), QStringLiteral("dbname"),
        QStringLiteral("user"), QStringLiteral("password"), QStringLiteral("passfile"), QStringLiteral("service"),
        QStringLiteral("channel_binding"), QStringLiteral("connect_timeout"), QStringLiteral("client_encoding"),
        QStringLiteral("options"), QStringLiteral("application_name"), QStringLiteral("fallback_application_name"),
        QStringLiteral("keepalives"), QStringLiteral("keepalives_idle"), QStringLiteral("keepalives_interval"),
        QStringLiteral("keepalives_count"), QStringLiteral("tcp_user_timeout"), QStringLiteral("replication"),
        QStringLiteral("gssencmode"), QStringLiteral("sslmode"), QStringLiteral("sslnegotiation"),
        QStringLiteral("sslcompression"), QStringLiteral("sslcert"), QStringLiteral("sslkey"),
        QStringLiteral("sslpassword"), QStringLiteral("sslcertmode"), QStringLiteral("sslrootcert"),
        QStringLiteral("sslcrl"), QStringLiteral("sslcrldir"), QStringLiteral("sslsni"), QStringLiteral("requirepeer"),
        QStringLiteral("require_auth"), QStringLiteral("ssl_min_protocol_version"),
        QStringLiteral("ssl_max_protocol_version"), QStringLiteral("krbsrvname"), QStringLiteral("gsslib"),
        QStringLiteral("gssdelegation"), QStringLiteral("target_session_attrs"), QStringLiteral("load_balance_hosts")};
    return claves;
}

// Looks only at how the text begins, so Parse may still refuse what passes here. "Host = h" is
// accepted; "C:/x.db" and "foo=1" are not.
bool PgConnInfo::IsConnInfo(const QString &pText)
{
    const QString t = pText.trimmed();
    if (esUri(t))
        return true;
    static const QRegularExpression primera(QStringLiteral("^([A-Za-z_]+)\\s*="));
    const QRegularExpressionMatch m = primera.match(t);
    return m.hasMatch() && Keywords().contains(m.captured(1).toLower());
}

SConnectionSettings PgConnInfo::Parse(const QString &pText)
{
    const QString t = pText.trimmed();
    TPares pares;
    if (esUri(t))
        leerUri(t, pares);
    else
        leerPares(t, pares);

    SConnectionSettings s;
    s.DriverName = QStringLiteral("PG");
    for (const auto &[clave, valor] : pares.Pares()) {
        if (clave == u"host") {
            s.Server = valor;
        } else if (clave == u"dbname") {
            s.Database = valor;
        } else if (clave == u"user") {
            // A list such as "5432,5433" does not fit the integer Port, so it falls through to
            // Options as text.
            s.User = valor;
        } else if (clave == u"port" && !valor.contains(u',')) {
            bool ok = false;
            s.Port = valor.trimmed().toInt(&ok);
            if (!ok || s.Port < 1 || s.Port > 65535)
                fallar(T("el puerto «%1» no es un número de 1 a 65535.").arg(valor));
        } else {
            s.Options.append({clave, valor});
        }
    }
    return s;
}

QString PgConnInfo::OptionsText(const QList<std::pair<QString, QString>> &pOptions)
{
    QStringList partes;
    for (const auto &[clave, valor] : pOptions) {
        QString v = valor;
        // Backslashes go first; otherwise the ones put before quotes would be doubled as well. The
        // value a'b\c is written 'a\'b\\c', which leerPares reads back unchanged.
        v.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        // Both arguments go in one arg() call, so a "%2" inside a keyword or value is not taken as
        // a placeholder.
        partes << QStringLiteral("%1='%2'").arg(clave, v);
    }
    return partes.join(u' ');
}

} // namespace rtl
