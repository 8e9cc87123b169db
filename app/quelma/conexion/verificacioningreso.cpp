#include "app/quelma/conexion/verificacioningreso.h"

#include "app/quelma/eanfitrion.h"
#include "library/gnconexion.h"
#include "platform/core/exception.h"
#include "platform/red/servidorremoto.h"
#include "platform/sql/sdatabase.h"

#include <QFileInfo>

namespace {

// The server as the modules read it: "host", "host:port" or "[IPv6]:port".
void Servidor(const QString &pStServidor, rtl::SConnectionSettings &a)
{
    a.Server = pStServidor.trimmed();
    qsizetype dosPuntos = a.Server.count(u':') == 1 ? a.Server.indexOf(u':') : -1;
    if (a.Server.startsWith(u'['))
        if (dosPuntos = a.Server.indexOf(QStringLiteral("]:")); dosPuntos >= 0)
            ++dosPuntos;
    if (dosPuntos >= 0) {
        bool ok = false;
        const QString puerto = a.Server.mid(dosPuntos + 1);
        a.Port = puerto.toInt(&ok);
        if (!ok || a.Port < 1 || a.Port > 65535)
            throw EAnfitrion(TQ("El puerto «%1» del servidor no es un número de 1 a 65535.").arg(puerto));
        a.Server.truncate(dosPuntos);
    }
    if (a.Server.startsWith(u'[') && a.Server.endsWith(u']'))
        a.Server = a.Server.mid(1, a.Server.size() - 2);
}

} // namespace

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
        if (!ingreso.PideServidor()) {
            // SQLite would make an empty database where none is.
            if (!QFileInfo(d.BaseDatos.trimmed()).isFile())
                throw EAnfitrion(TQ("La base de datos «%1» no existe.").arg(d.BaseDatos.trimmed()));
            return;
        }
        rtl::SConnectionSettings a;
        a.DriverName = QStringLiteral("PG");
        a.Database = d.BaseDatos.trimmed();
        Servidor(d.Servidor, a);
        a.User = d.Usuario.trimmed();
        a.Password = pStClave;
        rtl::SDatabase db(a);
        db.Open();
        db.Close();
    } catch (const EAnfitrion &) {
        throw;
    } catch (const std::exception &e) {
        throw EAnfitrion(rtl::MensajeDe(e));
    }
}
