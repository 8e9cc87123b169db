/*
 * Tries one login in the way its engine calls for and returns quietly when it holds. The network
 * server signs the user in and out, SQLite only has its file looked up, and PostgreSQL opens and
 * closes a real connection. Every std::exception on the way leaves as EAnfitrion.
 */
#include "app/quelma/conexion/verificacioningreso.h"

#include "app/quelma/eanfitrion.h"
#include "library/gnconexion.h"
#include "platform/core/exception.h"
#include "platform/red/servidorremoto.h"
#include "platform/sql/sdatabase.h"

#include <QFileInfo>


void VerificarIngreso(const TDatosIngreso &d, const QString &pStClave)
{
    TMdlIngreso ingreso;
    ingreso.Datos = d;
    try {
        if (ingreso.EsRed()) {
            rtl::TServidorRemoto remoto(rtl::TAjustesRed::Leer(TGnConexion::ArchivoConfiguracion(), d.Servidor.trimmed()));
            remoto.Ingresar(d.Usuario.trimmed(), pStClave);
            remoto.Salir();
            return;
        }
        // Reached only when EsRed is false; PideServidor is also true for gRPC, so that branch
        // must come first.
        if (!ingreso.PideServidor()) {
            // SQLite would make an empty database where none is.
            if (!QFileInfo(d.BaseDatos.trimmed()).isFile())
                throw EAnfitrion(TQ("La base de datos «%1» no existe.").arg(d.BaseDatos.trimmed()));
            return;
        }
        rtl::SConnectionSettings a;
        a.DriverName = QStringLiteral("PG");
        a.Database = d.BaseDatos.trimmed();
        a.SetServidor(d.Servidor);
        a.User = d.Usuario.trimmed();
        a.Password = pStClave;
        rtl::SDatabase db(a);
        db.Open();
        db.Close();
    } catch (const EAnfitrion &) {
        // EAnfitrion is itself a std::exception, so without this earlier handler its finished
        // message would go through MensajeDe.
        throw;
    } catch (const std::exception &e) {
        throw EAnfitrion(rtl::MensajeDe(e));
    }
}
