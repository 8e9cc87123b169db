/*
 * Answers any arguments with one message on the error stream and code 2, without asking for a
 * password.
 */
#include "server/acceso/ordenusuario.h"

int OrdenUsuario(const QStringList &, QTextStream &, QTextStream &pErrores,
                 std::function<QString(const QString &)>)
{
    pErrores << QStringLiteral("La orden usuario aún no está disponible.") << Qt::endl;
    return 2;
}

QString LeerClaveDeTerminal(const QString &)
{
    return {};
}
