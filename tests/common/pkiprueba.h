/*
 * Runs openssl four times from the constructor: two self-signed authorities, then a key with its
 * request, then the certificate that the first authority signs. The path getters only join names
 * to the folder, so they return text even when `Lista()` is false, and a test must check that
 * first. The folder goes away with the object, which therefore has to outlive whatever reads its
 * files.
 */
#pragma once

// A throw-away certificate authority and a server certificate for 127.0.0.1 and
// localhost, made with openssl in a temporary folder when a test asks for it.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>


namespace prueba {

class PkiDePrueba
{
public:
    /// Makes the files; `Lista()` is false (with the reason in `Error`) when openssl failed.
    PkiDePrueba()
    {
        const QString ext = m_dir.filePath(QStringLiteral("ext.cnf"));
        QFile f(ext);
        if (f.open(QIODevice::WriteOnly))
            f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
        // Closing flushes the extensions to disk before openssl, a separate process, reads them in
        // the last command.
        f.close();
        const QString curva = QStringLiteral("ec_paramgen_curve:prime256v1");
        // The && chain stops at the first failure, so `Error` keeps that command's text. Signing
        // comes last because it reads srv.csr, ca.pem and ca.key. -nodes leaves the keys
        // unencrypted, so no command waits for a passphrase.
        m_listo = correr({u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"ec"_qs, u"-pkeyopt"_qs, curva, u"-nodes"_qs, u"-keyout"_qs,
                          Ruta(u"ca.key"_qs), u"-out"_qs, Ca(), u"-days"_qs, u"2"_qs, u"-subj"_qs, u"/CN=CA de prueba"_qs})
                  && correr({u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"ec"_qs, u"-pkeyopt"_qs, curva, u"-nodes"_qs, u"-keyout"_qs,
                             Ruta(u"otra.key"_qs), u"-out"_qs, OtraCa(), u"-days"_qs, u"2"_qs, u"-subj"_qs, u"/CN=Otra CA"_qs})
                  && correr({u"req"_qs, u"-newkey"_qs, u"ec"_qs, u"-pkeyopt"_qs, curva, u"-nodes"_qs, u"-keyout"_qs, Clave(),
                             u"-out"_qs, Ruta(u"srv.csr"_qs), u"-subj"_qs, u"/CN=localhost"_qs})
                  && correr({u"x509"_qs, u"-req"_qs, u"-in"_qs, Ruta(u"srv.csr"_qs), u"-CA"_qs, Ca(), u"-CAkey"_qs, Ruta(u"ca.key"_qs),
                             u"-CAcreateserial"_qs, u"-out"_qs, Certificado(), u"-days"_qs, u"2"_qs, u"-extfile"_qs, ext});
    }

    bool Lista() const { return m_listo; }
    const QString &Error() const { return m_error; }

    QString Ca() const { return Ruta(QStringLiteral("ca.pem")); }
    /// An authority that signed nothing the server shows.
    QString OtraCa() const { return Ruta(QStringLiteral("otra.pem")); }
    QString Certificado() const { return Ruta(QStringLiteral("srv.pem")); }
    QString Clave() const { return Ruta(QStringLiteral("srv.key")); }
    QString Ruta(const QString &pStNombre) const { return m_dir.filePath(pStNombre); }

private:
    bool correr(const QStringList &pArgs)
    {
        QProcess p;
        p.start(QStringLiteral("openssl"), pArgs);
        // waitForFinished also returns false when openssl cannot be started or runs past 30
        // seconds.
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            m_error = QStringLiteral("openssl %1: %2").arg(pArgs.join(u' '), QString::fromLocal8Bit(p.readAllStandardError()));
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    bool m_listo = false;
    QString m_error;
};

} // namespace prueba
