#pragma once

// The network server in this process over a fresh SQLite file with the schema, the
// demo data and two users, on a loopback port with the test PKI.

#include "common/basedeprueba.h"
#include "common/pkiprueba.h"

#include "db/demo/bddemo.h"
#include "platform/core/datetime.h"
#include "db/bdesquema.h"
#include "platform/red/servidorremoto.h"
#include "platform/sql/sdatabase.h"
#include "server/acceso/acceso.h"
#include "server/red/servidorred.h"

#include "cnmpncor.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <mutex>

namespace prueba {

inline const QString ClaveAna = QStringLiteral("clave-de-ana-1");
inline const QString ClaveBeto = QStringLiteral("clave-de-beto-1");

/// The message of the rtl::Exception that `f` raises; empty when it raises none.
inline QString Mensaje(const std::function<void()> &f)
{
    try {
        f();
    } catch (const rtl::Exception &e) {
        return e.message();
    }
    return {};
}

/// The selection of the movements of a process date, and the date of those of PruebaServidorRed::Muchas.
inline const QString Seleccion = QStringLiteral("SELECT * \nFROM NM_NCMOV\nWHERE FEC_PROC = :FECPROC");
inline rtl::TParams FechaMuchas()
{
    rtl::TParams p;
    p.CreateParam(rtl::TFieldType::ftDateTime, QStringLiteral("FECPROC")).SetValue(rtl::Variant::fromDate(rtl::EncodeDate(2030, 1, 31)));
    return p;
}

class PruebaServidorRed : public testing::Test
{
protected:
    static void SetUpTestSuite() { pki = std::make_unique<PkiDePrueba>(); }
    static void TearDownTestSuite() { pki.reset(); }

    void SetUp() override
    {
        AsegurarAplicacion();
        ASSERT_TRUE(pki->Lista()) << pki->Error().toStdString();
        ASSERT_TRUE(carpeta.isValid());
        ajustesBd.DriverName = QStringLiteral("SQLITE");
        ajustesBd.Database = carpeta.filePath(QStringLiteral("red.db"));
        db = std::make_unique<rtl::SDatabase>(ajustesBd);
        db->Open();
        QSqlDatabase c = db->Connection();
        TBdEsquema::Crear(c);
        TBdDemo::Cargar(c);
        TAcceso acceso(*db, TAcceso::TLimites{}, TAcceso::TCostoClave::MinimoParaPruebas());
        acceso.CrearUsuario(QStringLiteral("ana"), ClaveAna, {TBdDemo::CodigoEmpresa});
        acceso.CrearUsuario(QStringLiteral("beto"), ClaveBeto, {});
        Iniciar(Opciones());
    }
    void TearDown() override
    {
        servidor.reset();
        db.reset();
    }

    TOpcionesServidorRed Opciones() const
    {
        TOpcionesServidorRed o;
        o.Bd = ajustesBd;
        o.Escuchar = QStringLiteral("127.0.0.1:0");
        o.Certificado = pki->Certificado();
        o.ClavePrivada = pki->Clave();
        o.Conexiones = 2;
        o.EsperaConexion = std::chrono::milliseconds(2000);
        return o;
    }

    void Iniciar(const TOpcionesServidorRed &o)
    {
        servidor.reset();
        conexiones = o.Conexiones;
        servidor = std::make_unique<TServidorRed>(o, [this](const QString &l) {
            std::lock_guard g(mutexRegistro);
            registro << l;
        });
    }

    /// Movements of company 1 on 31/01/2030 numbered 1 to pInFilas in VAL_TRAN, each heavy enough
    /// that a stream of them outgrows gRPC's buffers; selected by Seleccion with FechaMuchas().
    void Muchas(int pInFilas)
    {
        rtl::TParams p;
        p.CreateParam(rtl::TFieldType::ftInteger, QStringLiteral("N")).SetValue(qint32(pInFilas));
        db->StartTransaction();
        db->ExecSQL(QStringLiteral("INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, NAT_TRAN, VAL_TRAN, OBS_ERVA) "
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :N) "
                                   "SELECT 1, '2030-01-31 00:00:00', '5105', 'N', 'D', i, substr(hex(zeroblob(100)), 1, 200) FROM n"),
                    p);
        db->Commit();
    }

    QString Direccion() const { return QStringLiteral("127.0.0.1:%1").arg(servidor->Puerto()); }

    rtl::TAjustesRed AjustesCliente() const
    {
        rtl::TAjustesRed a;
        a.Direccion = Direccion();
        a.CertificadoCA = pki->Ca();
        a.Plazo = std::chrono::seconds(30); // room for a loaded machine; no test waits for it to pass
        return a;
    }

    std::unique_ptr<rtl::TServidorRemoto> Cliente(const QString &pStUsuario = QStringLiteral("ana"), const QString &pStClave = ClaveAna)
    {
        auto c = std::make_unique<rtl::TServidorRemoto>(AjustesCliente());
        c->Ingresar(pStUsuario, pStClave);
        return c;
    }

    /// The generated stub over TLS, for requests the client would never send.
    std::unique_ptr<cnmpncor::ServidorNmPncor::Stub> Stub() const
    {
        grpc::SslCredentialsOptions o;
        QFile f(pki->Ca());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        o.pem_root_certs = f.readAll().toStdString();
        grpc::ChannelArguments args;
        args.SetMaxSendMessageSize(64 * 1024 * 1024);
        return cnmpncor::ServidorNmPncor::NewStub(grpc::CreateCustomChannel(Direccion().toStdString(), grpc::SslCredentials(o), args));
    }

    QString Token(const QString &pStUsuario = QStringLiteral("ana"), const QString &pStClave = ClaveAna)
    {
        auto stub = Stub();
        grpc::ClientContext c;
        cnmpncor::IngresarPeticion p;
        p.set_usuario(pStUsuario.toStdString());
        p.set_clave(pStClave.toStdString());
        cnmpncor::IngresarRespuesta r;
        const grpc::Status s = stub->Ingresar(&c, p, &r);
        EXPECT_TRUE(s.ok()) << s.error_message();
        return QString::fromStdString(r.token());
    }

    qint64 Entero(const QString &pSql)
    {
        rtl::TParams p;
        QSqlQuery q = db->Execute(pSql, p);
        EXPECT_TRUE(q.next()) << pSql.toStdString();
        return q.value(0).toLongLong();
    }

    QStringList Registro()
    {
        std::lock_guard g(mutexRegistro);
        return registro;
    }

    /// Waits (bounded) until every pool connection is free again.
    bool PoolLibre(int pInSegundos = 10)
    {
        for (int i = 0; i < pInSegundos * 50; ++i) {
            if (servidor->ConexionesLibres() == conexiones)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    static inline std::unique_ptr<PkiDePrueba> pki;
    QTemporaryDir carpeta;
    rtl::SConnectionSettings ajustesBd;
    std::unique_ptr<rtl::SDatabase> db;
    std::unique_ptr<TServidorRed> servidor;
    int conexiones = 0; // the running server's pool
    std::mutex mutexRegistro;
    QStringList registro;
};

} // namespace prueba
