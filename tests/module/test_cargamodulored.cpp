// The load with the protocol gRPC: the module reaches the network server instead of a database.
#include "common/basedeprueba.h"
#include "common/pkiprueba.h"
#include "db/bdesquema.h"
#include "db/demo/bddemo.h"
#include "forms/frmnmpneps.h"
#include "framework/gnproce.h"
#include "generator/dtmnmpncor.h"
#include "module/ucrearproceso.h"
#include "platform/core/exception.h"
#include "server/acceso/acceso.h"
#include "server/red/servidorred.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString Clave = QStringLiteral("clave-de-ana-1");

class CargaModuloRed : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pki.Lista()) << pki.Error().toStdString();
        rtl::SConnectionSettings a;
        a.Database = carpeta.filePath(QStringLiteral("red.db"));
        {
            rtl::SDatabase db(a);
            db.Open();
            QSqlDatabase q = db.Connection();
            TBdEsquema::Crear(q);
            TBdDemo::Cargar(q);
            TAcceso(db, TAcceso::TLimites{}, TAcceso::TCostoClave::MinimoParaPruebas()).CrearUsuario(QStringLiteral("ana"), Clave, {1});
        }
        TOpcionesServidorRed o;
        o.Bd = a;
        o.Escuchar = QStringLiteral("127.0.0.1:0");
        o.Certificado = pki.Certificado();
        o.ClavePrivada = pki.Clave();
        servidor = std::make_unique<TServidorRed>(o, nullptr);
        // The module reads the client's [Red] settings from the suite settings file.
        configAnterior = qgetenv("QUELMA_CONFIG");
        const QString ini = carpeta.filePath(QStringLiteral("Textos.ini"));
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Red]\nCertificadoCA=%1\n").arg(pki.Ca()).toUtf8());
        f.close();
        qputenv("QUELMA_CONFIG", ini.toLocal8Bit());
    }
    void TearDown() override
    {
        DescargarModulo();
        servidor.reset();
        qputenv("QUELMA_CONFIG", configAnterior);
    }

    TArgumentosCarga Argumentos() const
    {
        TArgumentosCarga a;
        a.Protocolo = QStringLiteral("gRPC");
        a.Servidor = QStringLiteral("127.0.0.1:%1").arg(servidor->Puerto());
        a.Usuario = QStringLiteral("ana");
        a.Clave = Clave;
        a.Empresa = QStringLiteral("1");
        a.VersionFecha = QStringLiteral("3.1.0;31/03/2022");
        return a;
    }

    prueba::PkiDePrueba pki;
    QTemporaryDir carpeta;
    std::unique_ptr<TServidorRed> servidor;
    QByteArray configAnterior;
};

TEST_F(CargaModuloRed, LaFormaLeeSusDatosDelServidorDeRed)
{
    TArgumentosCarga a = Argumentos();
    ASSERT_NE(CargarModulo(a), WId(0));
    ASSERT_NE(FrmNmPneps, nullptr);
    EXPECT_EQ(FrmNmPneps->cmbEmpresa.Codigo(), 1);
    EXPECT_FALSE(DtmNmPncor->QryGnEmpre.IsEmpty());
    EXPECT_TRUE(gStParPas.isEmpty());
    EXPECT_TRUE(a.Clave.isEmpty());
    DescargarModulo();
    EXPECT_TRUE(servidor->ConexionesLibres() > 0);
}

TEST_F(CargaModuloRed, UnaClaveErradaNoCreaNadaYSeBorra)
{
    TArgumentosCarga a = Argumentos();
    a.Clave = QStringLiteral("otra-clave-1");
    try {
        CargarModulo(a);
        FAIL() << "la carga no falló";
    } catch (const rtl::Exception &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("no acepta la sesión"))) << e.what();
        EXPECT_FALSE(e.message().contains(QStringLiteral("otra-clave-1")));
    }
    EXPECT_EQ(FrmNmPneps, nullptr);
    EXPECT_TRUE(gStParPas.isEmpty());
    EXPECT_TRUE(a.Clave.isEmpty());
}

} // namespace
