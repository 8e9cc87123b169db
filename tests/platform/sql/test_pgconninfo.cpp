#include "common/basedeprueba.h"
#include "common/impresion.h"

#include "platform/core/exception.h"
#include "platform/sql/pgconninfo.h"
#include "platform/sql/sdatabase.h"

#include <gtest/gtest.h>

using namespace rtl;

namespace {

TEST(PgConnInfo, SeDistingueDeUnArchivo)
{
    const struct
    {
        const char *texto;
        bool conexion;
    } casos[] = {
        {"postgresql://servidor/base", true},
        {"postgres://servidor", true},
        {"POSTGRESQL://servidor", true},
        {"host=servidor dbname=base", true},
        {"  dbname = base", true},
        {"Host=servidor", true},
        {"service=nomina", true},
        {"demo.db", false},
        {"/datos/host=1/demo.db", false},
        {"./host=1.db", false},
        {"copia=2022.db", false},
        {"postgresql.db", false},
        {"C:\\Quelma\\demo.db", false},
        {"", false},
    };
    for (const auto &c : casos)
        EXPECT_EQ(PgConnInfo::IsConnInfo(QString::fromUtf8(c.texto)), c.conexion) << c.texto;
}

struct CasoLectura
{
    const char *texto;
    const char *servidor;
    int puerto;
    const char *base;
    const char *usuario;
    QList<std::pair<QString, QString>> opciones;
};

TEST(PgConnInfo, LeeLasDosFormasComoLibpq)
{
    using P = std::pair<QString, QString>;
    const CasoLectura casos[] = {
        {"host=127.0.0.1 port=5432 dbname=cnm user=nomina", "127.0.0.1", 5432, "cnm", "nomina", {}},
        {"host = srv   dbname=cnm", "srv", 0, "cnm", "", {}},
        {"dbname='mi base' user=o\\'brien", "", 0, "mi base", "o'brien", {}},
        {"dbname='a\\'b\\\\c'", "", 0, "a'b\\c", "", {}},
        {"dbname=''", "", 0, "", "", {}},
        {"host=srv sslmode=require options='-c search_path=nomina'", "srv", 0, "", "",
         {P(u"sslmode"_qs, u"require"_qs), P(u"options"_qs, u"-c search_path=nomina"_qs)}},
        {"HOST=srv", "srv", 0, "", "", {}},
        // Blanks are libpq's: a no-break space is part of a value.
        {"host=srv\tdbname=a\xC2\xA0" "b", "srv", 0, "a\xC2\xA0" "b", "", {}},
        {"host=a,b port=5432,5433", "a,b", 0, "", "", {P(u"port"_qs, u"5432,5433"_qs)}},
        {"postgresql://", "", 0, "", "", {}},
        {"postgresql://nomina@srv:6543/cnm", "srv", 6543, "cnm", "nomina", {}},
        {"postgres://srv/cnm?sslmode=verify-full&application_name=lote", "srv", 0, "cnm", "",
         {P(u"sslmode"_qs, u"verify-full"_qs), P(u"application_name"_qs, u"lote"_qs)}},
        {"postgresql://srv?ssl=true", "srv", 0, "", "", {P(u"sslmode"_qs, u"require"_qs)}},
        {"postgresql://[::1]:5433/cnm", "::1", 5433, "cnm", "", {}},
        {"postgresql://a:1,b:2/cnm", "a,b", 0, "cnm", "", {P(u"port"_qs, u"1,2"_qs)}},
        {"postgresql://n%C3%B3mina@srv/mi%20base", "srv", 0, "mi base", "nómina", {}},
        {"postgresql:///cnm?host=/var/run/postgresql", "/var/run/postgresql", 0, "cnm", "", {}},
    };
    for (const CasoLectura &c : casos) {
        SCOPED_TRACE(c.texto);
        const SConnectionSettings s = PgConnInfo::Parse(QString::fromUtf8(c.texto));
        EXPECT_EQ(s.DriverName, u"PG"_qs);
        EXPECT_EQ(s.Server, QString::fromUtf8(c.servidor));
        EXPECT_EQ(s.Port, c.puerto);
        EXPECT_EQ(s.Database, QString::fromUtf8(c.base));
        EXPECT_EQ(s.User, QString::fromUtf8(c.usuario));
        EXPECT_TRUE(s.Password.isEmpty());
        EXPECT_EQ(s.Options, c.opciones);
    }
}

TEST(PgConnInfo, RechazaLoQueNoSePuedeUsarSinRepetirLaClave)
{
    const struct
    {
        const char *texto;
        const char *mensaje;
    } casos[] = {
        {"host=srv password=S3cr3t0", "PGPASSWORD"},
        {"host=srv PASSWORD='S3cr3t0 con blancos'", "PGPASSWORD"},
        {"host=srv password='S3cr3t0", "PGPASSWORD"},
        {"host=srv sslpassword=S3cr3t0", "PGPASSWORD"},
        {"postgresql://nomina:S3cr3t0@srv/cnm", "~/.pgpass"},
        {"postgresql://nomina:@srv/cnm", "~/.pgpass"},
        {"postgresql://srv/cnm?password=S3cr3t0", "PGPASSFILE"},
        {"postgresql://srv/cnm?pass%77ord=S3cr3t0", "PGPASSFILE"},
        {"host=srv user=nomina S3cr3t0", "lo que sigue a «user» no tiene la forma clave=valor"},
        {"host=srv hots=otro", "«hots» no es un parámetro de conexión de PostgreSQL"},
        {"host=srv host=otro", "«host» se da dos veces"},
        {"host=srv dbname='S3cr3t0", "falta la comilla que cierra el valor de «dbname»"},
        {"host=srv =S3cr3t0", "falta el nombre de un parámetro"},
        {"host=srv port=cinco", "el puerto «cinco» no es un número de 1 a 65535"},
        {"host=srv port=70000", "no es un número de 1 a 65535"},
        {"host=srv options='-c a=1;S3cr3t0'", "el valor de «options» tiene «;»"},
        {"postgresql://srv/S3cr3t0%zz", "no va seguido de dos cifras hexadecimales"},
        {"postgresql://srv/S3cr3t0%00", "%00"},
        {"postgresql://[::1/cnm", "falta el «]»"},
        {"postgresql://srv/cnm?S3cr3t0", "no tiene la forma clave=valor"},
        {"postgresql://srv/cnm?foo=S3cr3t0", "«foo» no es un parámetro"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.texto);
        try {
            PgConnInfo::Parse(QString::fromUtf8(c.texto));
            ADD_FAILURE() << "se aceptó";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.mensaje))) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(u"S3cr3t0"_qs)) << e.message().toStdString();
        }
    }
}

TEST(PgConnInfo, LasOpcionesLleganAlServidorTalCual)
{
    const auto pg = prueba::AjustesPg();
    if (!pg)
        GTEST_SKIP() << "sin servidor PostgreSQL: CNM_PRUEBA_PG no está definida";
    SConnectionSettings s = PgConnInfo::Parse(qEnvironmentVariable("CNM_PRUEBA_PG") +
                                              u" application_name='lote d\\'O \\\\ x' options='-c work_mem=5MB'"_qs);
    SDatabase db(s);
    TParams sin;
    QSqlQuery q = db.Execute(u"SELECT current_setting('application_name'), current_setting('work_mem')"_qs, sin);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), u"lote d'O \\ x"_qs);
    EXPECT_EQ(q.value(1).toString(), u"5MB"_qs);

    // A value with blanks stays one value: it never becomes another parameter.
    SConnectionSettings otra = *pg;
    otra.Database += u" sslmode=disable"_qs;
    SDatabase inexistente(otra);
    EXPECT_THROW(inexistente.Open(), Exception);
}

} // namespace
