#pragma once

// What the tests of cnmpncor-servidor as a process share: a test PKI, a folder with
// the settings file, the server started on a free loopback port, and runs of the
// commands with the folder's environment.

#include "common/pkiprueba.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

#include <gtest/gtest.h>

namespace prueba {

/// The password of the user ana that the tests create.
inline const QString ClaveDeAna = QStringLiteral("clave-de-ana-1");

struct TSalida
{
    int estado = -1;
    QString salida;
    QString errores;
};

class PruebaDeServidorRed : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char nombre[] = "test_cnmpncor_servidor";
        static char *argv[] = {nombre, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        pki = std::make_unique<PkiDePrueba>();
    }
    static void TearDownTestSuite() { pki.reset(); }

    /// The settings file with the CA and a deadline of pInPlazo seconds.
    void SetUp() override
    {
        ASSERT_TRUE(pki->Lista()) << pki->Error().toStdString();
        Configuracion = Carpeta.filePath(QStringLiteral("Textos.ini"));
        ConPlazo(m_plazo);
    }

    /// The settings file with the CA and a deadline of pInSegundos.
    void ConPlazo(int pInSegundos)
    {
        Configurar(QStringLiteral("[Red]\nCertificadoCA=%1\nPlazoSegundos=%2\n").arg(pki->Ca()).arg(pInSegundos));
    }

    void TearDown() override { Acabar(Servidor); }

    /// Ends a process that may be stopped.
    static void Acabar(QProcess &p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(p.processId()), SIGCONT);
        p.kill();
        p.waitForFinished(10000);
    }

    void Configurar(const QString &pStTexto)
    {
        QFile f(Configuracion);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(pStTexto.toUtf8());
    }

    QProcessEnvironment Entorno() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUELMA_WRK"), Carpeta.filePath(QStringLiteral("wrk")));
        env.insert(QStringLiteral("QUELMA_CONFIG"), Configuracion);
        env.insert(QStringLiteral("CNMPNCOR_CLAVE"), ClaveDeAna);
        return env;
    }

    TSalida Correr(const char *pExe, const QStringList &args, const QByteArray &pEntrada = {}, const QProcessEnvironment *pEnv = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(pEnv ? *pEnv : Entorno());
        p.start(QString::fromUtf8(pExe), args);
        p.write(pEntrada);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    /// Starts the server over Bd on a free loopback port and returns "127.0.0.1:PORT".
    QString Iniciar(const QStringList &pSlMas = {})
    {
        Servidor.setProcessEnvironment(Entorno());
        Servidor.start(QStringLiteral(CNM_SERVIDOR), QStringList{QStringLiteral("--bd"), Bd, QStringLiteral("--escuchar"),
                                                                 QStringLiteral("127.0.0.1:0"), QStringLiteral("--certificado"),
                                                                 pki->Certificado(), QStringLiteral("--clave-privada"), pki->Clave()} +
                                                         pSlMas);
        const QRegularExpression escuchando(QStringLiteral("Escuchando en (127\\.0\\.0\\.1:\\d+)"));
        QString salida;
        for (QDeadlineTimer plazo(60000); !plazo.hasExpired() && Servidor.state() != QProcess::NotRunning;) {
            Servidor.waitForReadyRead(100);
            salida += QString::fromUtf8(Servidor.readAllStandardOutput());
            if (const auto m = escuchando.match(salida); m.hasMatch())
                return m.captured(1);
        }
        ADD_FAILURE() << "el servidor no dijo dónde escucha: " << salida.toStdString()
                      << QString::fromUtf8(Servidor.readAllStandardError()).toStdString();
        return {};
    }

    static QByteArray Contenido(const QString &pStRuta)
    {
        QFile f(pStRuta);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    /// The deadline is long enough for a loaded machine; a test of a silent server sets a short one itself.
    explicit PruebaDeServidorRed(int pInPlazo = 60) : m_plazo(pInPlazo) {}

    static inline std::unique_ptr<PkiDePrueba> pki;
    QTemporaryDir Carpeta;
    QString Bd;
    QString Configuracion;
    QProcess Servidor;

private:
    int m_plazo;
};

} // namespace prueba
