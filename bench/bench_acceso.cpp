// Costs of the network server's sign-in store on an SQLite file, at the
// production hash cost: creating a user, a right and a wrong password, a name
// that is no user (it should take as long as a wrong password, or timing tells
// which names exist), and the token check every request makes.
//   bench_acceso [validaciones]   (20,000 by default)

#include "db/bdesquema.h"
#include "platform/sql/sdatabase.h"
#include "server/acceso/acceso.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace rtl;

namespace {

/// Median milliseconds of `veces` runs of `paso`.
double Mediana(int veces, const std::function<void(int)> &paso)
{
    std::vector<double> ms;
    for (int i = 0; i < veces; ++i) {
        QElapsedTimer reloj;
        reloj.start();
        paso(i);
        ms.push_back(reloj.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int validaciones = argc > 1 ? std::atoi(argv[1]) : 20000;
    QTemporaryDir carpeta;
    SConnectionSettings ajustes;
    ajustes.Database = carpeta.filePath(QStringLiteral("bench.db"));
    SDatabase db(ajustes);
    db.Open();
    QSqlDatabase c = db.Connection();
    TBdEsquema::Crear(c);
    db.ExecSQL(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) VALUES (1, 'E', 'E', 1)"));

    TAcceso::TLimites limites;
    limites.FallosAntesDeFrenar = 1000000; // the delay of repeated failures is not what is measured
    limites.FallosAntesDeBloquear = 1000000;
    limites.FallosDeUnOrigenAntesDeFrenar = 1000000;
    TAcceso acceso(db, limites);
    const QString clave = QStringLiteral("clave-de-prueba-1");

    const double crear = Mediana(5, [&](int i) { acceso.CrearUsuario(QStringLiteral("U%1").arg(i), clave, {1}); });
    std::printf("crear un usuario: %.1f ms\n", crear);
    QString token;
    const double correcta = Mediana(11, [&](int) { token = acceso.Ingresar(QStringLiteral("U0"), clave, QStringLiteral("ipv4:10.0.0.1:1")); });
    // Taken in turns, so that the file's growth and the machine's load fall on both alike.
    std::vector<double> errada, desconocido;
    for (int i = 0; i < 21; ++i) {
        for (auto [usuario, ms] : {std::pair{QStringLiteral("U1"), &errada}, std::pair{QStringLiteral("NADIE"), &desconocido}}) {
            ms->push_back(Mediana(1, [&](int) {
                try {
                    acceso.Ingresar(usuario, QStringLiteral("otra-clave-1"), QStringLiteral("ipv4:10.0.0.2:1"));
                } catch (const EAccesoNegado &) {
                }
            }));
        }
    }
    std::sort(errada.begin(), errada.end());
    std::sort(desconocido.begin(), desconocido.end());
    std::printf("ingresar, clave correcta: %.1f ms\n", correcta);
    const double e = errada[errada.size() / 2], d = desconocido[desconocido.size() / 2];
    std::printf("ingresar, clave errada: %.1f ms\n", e);
    std::printf("ingresar, usuario que no existe: %.1f ms (%+.0f %% de la clave errada)\n", d, 100.0 * (d - e) / e);

    db.StartTransaction();
    for (int i = 0; i < 1000; ++i)
        db.ExecSQL(QStringLiteral("INSERT INTO GN_SESIO (HSH_SESI, COD_USUA, FEC_CREA, FEC_EXPI) VALUES ('%1', 'U2', 0, %2)")
                       .arg(i, 64, 10, QLatin1Char('0'))
                       .arg(QDateTime::currentMSecsSinceEpoch() + 3600000));
    db.Commit();
    QElapsedTimer reloj;
    reloj.start();
    int validas = 0;
    for (int i = 0; i < validaciones; ++i)
        validas += acceso.Validar(token) ? 1 : 0;
    const double porValidacion = reloj.nsecsElapsed() / 1e3 / validaciones;
    std::printf("validar un token entre 1000 sesiones: %.1f µs (%d de %d válidas)\n", porValidacion, validas, validaciones);
    return validas == validaciones ? 0 : 1;
}
