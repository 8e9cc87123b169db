/*
 * Checks the binary row format of TFilasCrudas in both directions. Poner appends rows to a byte
 * string; Revisar validates a whole packet against the stated row and field counts and returns
 * where each row starts; Leer and Variante then turn the bytes back into values. Revisar has to
 * run first, since reading relies on the offsets it returns. One test makes the round trip, the
 * other feeds malformed packets and checks what the error says.
 */
#include "platform/data/databaseerror.h"
#include "platform/red/filascrudas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using rtl::TFilasCrudas;
using rtl::TValorCrudo;
using rtl::Variant;
using Kind = rtl::Variant::Kind;

namespace {

std::string bytes(std::initializer_list<int> pIniciales, const std::string &pResto = {})
{
    std::string r;
    for (int b : pIniciales)
        r.push_back(char(b));
    return r + pResto;
}

// Copies the number in the machine's own byte order, so the hand-made packets match the format
// only where both use the same order.
template <typename T> std::string numero(T v)
{
    std::string r(sizeof v, '\0');
    std::memcpy(r.data(), &v, sizeof v);
    return r;
}

// Leer moves p past the value it reads, which is how the inner loop goes from field to field; only
// the start of a row comes from Revisar. The values in v are reused for every row, so each must be
// turned into a Variant before the next row overwrites it.
QList<QList<Variant>> leer(const std::string &pBytes, int pInFilas, int pInCampos)
{
    const std::vector<qsizetype> inicios = TFilasCrudas::Revisar(QByteArrayView(pBytes), pInFilas, pInCampos);
    QList<QList<Variant>> r;
    std::vector<TValorCrudo> v(static_cast<size_t>(pInCampos));
    for (qsizetype inicio : inicios) {
        const char *p = pBytes.data() + inicio;
        QList<Variant> fila;
        for (TValorCrudo &x : v) {
            TFilasCrudas::Leer(p, x);
            fila << TFilasCrudas::Variante(x);
        }
        r << fila;
    }
    return r;
}

} // namespace

TEST(FilasCrudas, CadaTipoVuelveComoSalio)
{
    const QList<QList<Variant>> filas = {
        {Variant(), Variant::Null(), Variant(true), Variant(quint8(255)), Variant(qint16(-32768)), Variant(quint16(65535))},
        {Variant(qint32(-7)), Variant(qint64(1) << 50), Variant(-0.5), Variant::fromDate(44592.75), Variant(QStringLiteral("Añoñuevo €")),
         Variant(QString())},
    };
    std::string b;
    for (const QList<Variant> &f : filas) {
        QList<Variant> seis = f;
        seis.resize(6);
        TFilasCrudas::Poner(b, seis);
    }
    QList<QList<Variant>> esperadas = filas;
    for (QList<Variant> &f : esperadas)
        f.resize(6);
    const QList<QList<Variant>> leidas = leer(b, 2, 6);
    ASSERT_EQ(leidas.size(), 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 6; ++j) {
            // The kind is compared apart from the value, so that a number coming back equal but
            // with another type is still noticed.
            EXPECT_EQ(leidas[i][j].kind(), esperadas[i][j].kind()) << i << "," << j;
            EXPECT_EQ(leidas[i][j], esperadas[i][j]) << i << "," << j;
        }
    // A list held inside a field has no form in the packet, so writing it fails instead of storing
    // something unreadable.
    EXPECT_THROW(TFilasCrudas::Poner(b, QList<Variant>{Variant(QList<Variant>{Variant(1.0)})}), rtl::EDatabaseError);
}

TEST(FilasCrudas, UnPaqueteMalFormadoSeRechazaDiciendoQue)
{
    // A valid packet of one row with one field: a type byte, a four-byte length and three letters,
    // 8 bytes in all. Several cases below reuse it with a wrong count or an extra byte.
    const std::string texto = bytes({int(Kind::String)}, numero(qint32(3)) + "abc");
    struct Caso
    {
        const char *nombre;
        std::string bytes;
        int filas, campos;
        const char *dice;
    };
    // Integer kinds are sent as 64-bit numbers and checked against their declared type, so 40000
    // fails as a smallint, whose maximum is 32767. Two stated rows could fit in the 8 bytes of
    // texto, so the fault appears as a cut in the middle, while 1000 rows cannot fit at all and
    // get a message about the count.
    const std::vector<Caso> casos = {
        {"tipo desconocido", bytes({int(Kind::Array)}), 1, 1, "desconocido"},
        {"tipo fuera de la lista", bytes({200}), 1, 1, "desconocido"},
        {"texto cortado", bytes({int(Kind::String)}, numero(qint32(10)) + "abc"), 1, 1, "en medio"},
        {"largo negativo", bytes({int(Kind::String)}, numero(qint32(-1))), 1, 1, "negativo"},
        {"número cortado", bytes({int(Kind::Double), 0, 0}), 1, 1, "en medio"},
        {"lógico que no es 0 ni 1", bytes({int(Kind::Boolean), 2}), 1, 1, "lógico"},
        {"smallint fuera de rango", bytes({int(Kind::SmallInt)}, numero(qint64(40000))), 1, 1, "rango"},
        {"byte negativo", bytes({int(Kind::Byte)}, numero(qint64(-1))), 1, 1, "rango"},
        {"entero de 32 bits fuera de rango", bytes({int(Kind::Integer)}, numero(qint64(1) << 40)), 1, 1, "rango"},
        {"bytes de sobra", texto + "x", 1, 1, "sobran"},
        {"menos filas que las dichas", texto, 2, 1, "en medio"},
        {"más filas que bytes", texto, 1000, 1, "filas en"},
        {"ninguna fila", texto, 0, 1, "filas de"},
        {"filas sin campos", {}, 3, 0, "filas de"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        try {
            (void)TFilasCrudas::Revisar(QByteArrayView(c.bytes), c.filas, c.campos);
            ADD_FAILURE() << "aceptado";
        } catch (const rtl::EDatabaseError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.dice))) << e.message().toStdString();
        }
    }
}
