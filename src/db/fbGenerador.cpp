/*
 * Helpers for sequences and stored procedures that build SQL and run it through Consulta. Names
 * placed into the SQL text go through IdentificadorSql. Catalog lookups instead pass the name as a
 * parameter, in the form stored in the catalog, through nombreCatalogo. CreaGenerador opens its
 * own transactions; the other functions run on the caller's transaction and leave it open.
 */
#include "db/fbGenerador.h"

#include "db/fbConexion.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTransaccion.h"

#include <QRegularExpression>

namespace {

// Nombre como se guarda en el catálogo
QString nombreCatalogo(const QString &nombre)
{
    const QString n = nombre.trimmed();
    // A quoted name keeps its case and has its doubled quotes collapsed, e.g. "a""b" becomes a"b.
    // An unquoted name is uppercased, which matches what the catalog stores.
    if (n.size() >= 2 && n.startsWith(QLatin1Char('"')) && n.endsWith(QLatin1Char('"')))
        return n.mid(1, n.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return n.toUpper();
}

} // namespace

QString IdentificadorSql(const QString &nombre)
{
    const QString n = nombre.trimmed();
    static const QRegularExpression simple(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    // Simple names are just uppercased, e.g. clientes gives CLIENTES. Any other name is quoted,
    // e.g. mi tabla gives "mi tabla".
    if (simple.match(n).hasMatch())
        return n.toUpper();
    // Un nombre ya entre comillas se toma sin ellas y se vuelve a citar: las comillas de
    // dentro siempre se duplican, así un texto nunca sale del identificador
    QString interior = n;
    if (n.size() >= 2 && n.startsWith(QLatin1Char('"')) && n.endsWith(QLatin1Char('"')))
        interior = n.mid(1, n.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return QLatin1Char('"') + interior.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

qint64 SiguienteGenerador(Conexion &conexion, Transaccion &trans, const QString &nombre, qint64 incremento)
{
    Consulta q(conexion, trans);
    // The name cannot be bound as a parameter inside GEN_ID, so it is quoted as an identifier. The
    // increment is formatted as an integer.
    q.setSql(QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(IdentificadorSql(nombre)).arg(incremento));
    q.ejecuta();
    // The value is read while the row is still current, before the cursor is closed.
    const qint64 v = q.campo(0).entero();
    q.cierra();
    return v;
}

bool ExisteGenerador(Conexion &conexion, Transaccion &trans, const QString &nombre)
{
    Consulta q(conexion, trans);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :NOMBRE"));
    q.asigna(QStringLiteral("NOMBRE"), nombreCatalogo(nombre));
    q.ejecuta();
    const bool existe = q.campo(0).entero() > 0;
    q.cierra();
    return existe;
}

void CreaGenerador(Conexion &conexion, const QString &nombre, qint64 valorInicial)
{
    Transaccion t(conexion);
    GuardaTransaccion g(t);
    // If the sequence already exists, the early return lets the guard roll back the transaction,
    // which only did the lookup.
    if (ExisteGenerador(conexion, t, nombre))
        return;
    Consulta q(conexion, t);
    q.setSql(QStringLiteral("CREATE SEQUENCE %1").arg(IdentificadorSql(nombre)));
    q.ejecuta();
    // CREATE is committed before the restart runs in a second transaction. If the ALTER fails, the
    // sequence stays created with its default start.
    g.confirma();
    if (valorInicial != 0) {
        Transaccion t2(conexion);
        GuardaTransaccion g2(t2);
        Consulta q2(conexion, t2);
        q2.setSql(QStringLiteral("ALTER SEQUENCE %1 RESTART WITH %2").arg(IdentificadorSql(nombre)).arg(valorInicial));
        q2.ejecuta();
        g2.confirma();
    }
}

bool ExisteProcedimiento(Conexion &conexion, Transaccion &trans, const QString &nombre)
{
    Consulta q(conexion, trans);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :NOMBRE"));
    q.asigna(QStringLiteral("NOMBRE"), nombreCatalogo(nombre));
    q.ejecuta();
    const bool existe = q.campo(0).entero() > 0;
    q.cierra();
    return existe;
}

int ParametrosProcedimiento(Conexion &conexion, Transaccion &trans, const QString &nombre)
{
    // Returning -1 tells a missing procedure apart from one with no input parameters.
    if (!ExisteProcedimiento(conexion, trans, nombre))
        return -1;
    Consulta q(conexion, trans);
    q.agrega(QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURE_PARAMETERS"));
    // Type 0 counts input parameters. The package condition keeps only procedures that are not in
    // a package.
    q.agrega(QStringLiteral("WHERE RDB$PROCEDURE_NAME = :NOMBRE AND RDB$PARAMETER_TYPE = 0"));
    q.agrega(QStringLiteral("AND RDB$PACKAGE_NAME IS NULL"));
    q.asigna(QStringLiteral("NOMBRE"), nombreCatalogo(nombre));
    q.ejecuta();
    const int n = int(q.campo(0).entero());
    q.cierra();
    return n;
}
