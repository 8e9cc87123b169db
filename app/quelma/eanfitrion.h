#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

/// A failure the host shows to the user as it is.
class EAnfitrion : public std::exception
{
public:
    explicit EAnfitrion(QString pStMensaje) : FMensaje(std::move(pStMensaje)), FUtf8(FMensaje.toUtf8()) {}
    const QString &Mensaje() const noexcept { return FMensaje; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMensaje;
    QByteArray FUtf8;
};

/// Text from a UTF-8 literal; the project compiles with QT_NO_CAST_FROM_ASCII.
inline QString TQ(const char *pUtf8) { return QString::fromUtf8(pUtf8); }
