// Requests no client of ours would send: bytes that are no message at all, straight on the wire.

#include "servidorreddeprueba.h"

#include <grpcpp/generic/generic_stub.h>

#include <future>
#include <random>

namespace {

// Sends request bodies as raw bytes under a method path, so the server's parser meets input that
// the generated stub could not produce.
class PeticionesCrudas : public prueba::PruebaServidorRed
{
protected:
    /// The status of one call of pStMetodo with pBytes as its request, token included.
    grpc::Status Llamar(const std::string &pStMetodo, const std::string &pBytes, const std::string &pToken)
    {
        grpc::SslCredentialsOptions o;
        QFile f(pki->Ca());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        o.pem_root_certs = f.readAll().toStdString();
        grpc::ChannelArguments args;
        // The largest body sent here is 5 MiB. With 64 MiB allowed on this side, a refusal for
        // size comes from the server and not from the client.
        args.SetMaxSendMessageSize(64 * 1024 * 1024);
        grpc::GenericStub stub(grpc::CreateCustomChannel(Direccion().toStdString(), grpc::SslCredentials(o), args));
        grpc::ClientContext ctx;
        ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
        ctx.AddMetadata("authorization", "Bearer " + pToken);
        grpc::Slice trozo(pBytes);
        const grpc::ByteBuffer peticion(&trozo, 1);
        grpc::ByteBuffer respuesta;
        std::promise<grpc::Status> fin;
        // UnaryCall returns at once and keeps pointers to these locals. Waiting on the future
        // below holds them alive until the callback has delivered the status.
        stub.UnaryCall(&ctx, pStMetodo, grpc::StubOptions(), &peticion, &respuesta, [&](grpc::Status s) { fin.set_value(s); });
        return fin.get_future().get();
    }
};

TEST_F(PeticionesCrudas, BytesQueNoSonUnMensajeSeRechazanSinCaidaYElServidorSigue)
{
    const std::string token = Token().toStdString();
    // A fixed seed gives the same 4096 bytes on each run, so a failure can be repeated.
    std::mt19937 azar(20261224);
    std::string ruido(4096, '\0');
    for (char &c : ruido)
        c = char(azar());
    struct Caso
    {
        const char *nombre;
        std::string bytes;
    };
    // Lengths are given explicitly because the bytes are not text. In the second case 0x12 opens
    // field 2 and 0x7f announces 127 bytes, but three follow.
    const std::vector<Caso> casos = {
        {"varint sin terminar", std::string("\x08\xff\xff\xff", 4)},
        {"longitud mayor que el mensaje", std::string("\x12\x7f", 2) + "abc"},
        {"grupo sin cerrar", std::string("\x0b", 1)},
        {"tipo de cable inválido", std::string("\x0f\x01", 2)},
        {"ruido", ruido},
        {"ruido mayor que el límite", std::string(5 * 1024 * 1024, '\x0a')},
    };
    for (const char *metodo : {"Ingresar", "Salir", "AbrirProveedor", "LlamarMetodo"})
        for (const Caso &c : casos) {
            SCOPED_TRACE(std::string(metodo) + ": " + c.nombre);
            const grpc::Status s = Llamar(std::string("/cnmpncor.ServidorNmPncor/") + metodo, c.bytes, token);
            EXPECT_FALSE(s.ok());
            // UNAVAILABLE would mean the connection was lost, as after a crash, and
            // DEADLINE_EXCEEDED a request left without an answer. A refusal has to be neither.
            EXPECT_NE(s.error_code(), grpc::StatusCode::UNAVAILABLE) << s.error_message();
            EXPECT_NE(s.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED) << s.error_message();
        }
    EXPECT_EQ(Llamar("/cnmpncor.ServidorNmPncor/Otro", {}, token).error_code(), grpc::StatusCode::UNIMPLEMENTED);

    // Still serving, with every pool connection back and the session still valid.
    EXPECT_TRUE(PoolLibre());
    EXPECT_EQ(Cliente()->OpenProvider(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE ORDER BY COD_EMPR"), {}, {})->RecordCount(), 1);
}

} // namespace
