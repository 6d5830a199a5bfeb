// Conexión, bloqueos entre estaciones y conexión cortada por el servidor
#include "BasePrueba.h"
#include "Entorno.h"
#include "ImprimeQt.h"

#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbScript.h"
#include "db/fbTransaccion.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Runs the lookup inside the caller's transaction, so it sees that transaction's own uncommitted
// changes. When no row has the id it returns the "<sin fila>" marker instead of a field value, so
// a wrong expectation fails with readable text.
QString valorEn(Conexion &c, Transaccion &t, int id)
{
    Consulta q(c, t);
    q.setSql(QStringLiteral("SELECT NOMBRE FROM T WHERE ID = :id"));
    q.asigna(QStringLiteral("id"), id);
    q.ejecuta();
    return q.eof() ? QStringLiteral("<sin fila>") : q.campo(0).texto();
}

// Reads through a transaction that exists only for this call, so it shows what other transactions
// have committed at that moment. The pending changes of t1 or t2 are not visible to it.
QString valor(Conexion &c, int id)
{
    Transaccion t(c);
    return valorEn(c, t, id);
}

} // namespace

// A wrong password must fail with the expected server code and a non-empty message. It must also
// leave the same Conexion object able to connect once the right password is set.
TEST(FbServidor, ClaveIncorrectaDaElCodigoDeLogin)
{
    const QString base = BasePrueba::creaBase(QStringLiteral("clave"));
    // Appending a suffix to the environment password guarantees it differs from the real one.
    Conexion c(base, Entorno::usuario(), Entorno::clave() + QStringLiteral("_mal"));
    try {
        c.conecta();
        // If conecta returns normally, this FAIL ends the test. A thrown ErrorFb skips it and goes
        // to the catch.
        FAIL() << "conectó con una clave incorrecta";
    } catch (const ErrorFb &e) {
        EXPECT_EQ(e.codigo(), 335544472);
        EXPECT_FALSE(e.texto().isEmpty());
    }
    EXPECT_FALSE(c.conectada());
    // The failed attempt must leave nothing half-open: only setClave changes between the failed
    // and the successful conecta.
    c.setClave(Entorno::clave());
    c.conecta();
    EXPECT_TRUE(c.viva());
}

// Two connections compete for one row. The one that finds it taken must fail at once, lose only
// the failed statement and keep its earlier work until it rolls back.
TEST(FbServidor, FilaBloqueadaFallaAlMomentoYDeshacerNoPierdeNada)
{
    const QString base = BasePrueba::creaBase(QStringLiteral("bloqueo"));
    auto c1 = BasePrueba::conecta(base);
    Script s(*c1);
    s.setTexto(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, NOMBRE VARCHAR(20));"
                              "INSERT INTO T VALUES (1, 'A original');"
                              "INSERT INTO T VALUES (2, 'B original');"));
    s.ejecuta();
    auto c2 = BasePrueba::conecta(base);

    Transaccion t1(*c1);
    Consulta u1(*c1, t1);
    u1.setSql(QStringLiteral("UPDATE T SET NOMBRE = :n WHERE ID = :id"));
    u1.asigna(QStringLiteral("n"), QStringLiteral("A de T1"));
    u1.asigna(QStringLiteral("id"), 1);
    // T1 keeps its transaction open after updating row 1, so it holds that row until confirma near
    // the end of the test.
    u1.ejecuta();

    Transaccion t2(*c2);
    Consulta u2(*c2, t2);
    u2.setSql(QStringLiteral("UPDATE T SET NOMBRE = :n WHERE ID = :id"));
    u2.asigna(QStringLiteral("n"), QStringLiteral("B de T2"));
    u2.asigna(QStringLiteral("id"), 2);
    // T2 first changes a free row (row 2). This gives the later rollback something to discard and
    // shows that an earlier statement survives a later failure.
    u2.ejecuta();
    EXPECT_EQ(u2.filasAfectadas(), 1);
    // The same Consulta is reused with new parameter values, now aimed at row 1, which T1 still
    // holds.
    u2.asigna(QStringLiteral("n"), QStringLiteral("A de T2"));
    u2.asigna(QStringLiteral("id"), 1);
    // T1 is only committed later on this same thread. An update that waited for T1 would therefore
    // hang the test, so the elapsed time checks that the error comes at once.
    QElapsedTimer reloj;
    reloj.start();
    try {
        u2.ejecuta();
        FAIL() << "la fila bloqueada se actualizó";
    } catch (const ErrorFb &e) {
        EXPECT_EQ(e.codigo(), CodigoFb::Bloqueo) << e.what();
    }
    EXPECT_LT(reloj.elapsed(), 1000); // nowait: no espera al otro
    EXPECT_TRUE(t2.activa());
    // Sólo la sentencia que falló se deshizo: la primera sigue en la transacción
    EXPECT_EQ(valorEn(*c2, t2, 2), QStringLiteral("B de T2"));
    EXPECT_EQ(valorEn(*c2, t2, 1), QStringLiteral("A original"));
    // Rolling back T2 discards its row 2 change. The third connection below then sees both
    // original values.
    t2.deshace();

    // The third connection checks visibility from outside. Before T1 commits, both rows read as
    // original. After T1 commits, only row 1 shows T1's value.
    auto c3 = BasePrueba::conecta(base);
    EXPECT_EQ(valor(*c3, 1), QStringLiteral("A original"));
    EXPECT_EQ(valor(*c3, 2), QStringLiteral("B original"));
    t1.confirma();
    EXPECT_EQ(valor(*c3, 1), QStringLiteral("A de T1"));
    EXPECT_EQ(valor(*c3, 2), QStringLiteral("B original"));
}

// The server drops this connection while a transaction is open. Every later call must say the
// connection was lost, and the same objects must work again after conecta.
TEST(FbServidor, ConexionCortadaDaErrorClaroYSeReabre)
{
    const QString base = BasePrueba::creaBase(QStringLiteral("corte"));
    auto c = BasePrueba::conecta(base);
    Transaccion t(*c);
    Consulta q(*c, t);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS"));
    q.ejecuta();
    // The count is kept to prove the query returns the same result after reconnecting.
    const qint64 cuantas = q.campo(0).entero();
    // The query is closed before the cut, so the next ejecuta has to run it again on the server.
    q.cierra();
    // The attachment id identifies this connection on the server. It is used both to cut it and,
    // later, to show that reconnecting created a new attachment.
    const qint64 id = c->idConexion();

    // A second connection deletes this attachment's row from the monitoring table, which cuts the
    // first connection from the server side.
    auto admin = BasePrueba::conecta(base);
    Transaccion ta(*admin);
    Consulta corta(*admin, ta);
    corta.setSql(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :id"));
    corta.asigna(QStringLiteral("id"), id);
    corta.ejecuta();
    EXPECT_EQ(corta.filasAfectadas(), 1);
    ta.confirma();

    try {
        q.ejecuta();
        FAIL() << "la consulta funcionó sobre una conexión cortada";
    } catch (const ErrorFb &e) {
        // Any nonzero code is accepted. What the test pins down is the conexionPerdida flag and
        // the word "conexión" in the message.
        EXPECT_NE(e.codigo(), 0);
        EXPECT_TRUE(e.conexionPerdida()) << e.what();
        EXPECT_TRUE(e.texto().contains(QStringLiteral("conexión"))) << e.what();
    }
    EXPECT_FALSE(c->conectada());
    EXPECT_FALSE(t.activa());
    // After the loss, a new ejecuta keeps throwing instead of reconnecting on its own.
    EXPECT_THROW(q.ejecuta(), ErrorFb);
    // Confirmar o deshacer lo perdido no pasa por bueno: nada se guardó
    for (auto paso : {&Transaccion::confirma, &Transaccion::deshace}) {
        try {
            (t.*paso)();
            FAIL() << "confirmar o deshacer tras perder la conexión no avisó";
        } catch (const ErrorFb &e) {
            EXPECT_TRUE(e.conexionPerdida()) << e.what();
        }
    }

    // Se reabre y los mismos objetos sirven otra vez
    c->conecta();
    // After c->conecta, the Transaccion and Consulta built before the cut run again without being
    // recreated.
    q.ejecuta();
    EXPECT_EQ(q.campo(0).entero(), cuantas);
    // A different attachment id proves a real new connection was opened, not the old one reused.
    EXPECT_NE(c->idConexion(), id);
    q.cierra();
    // The first confirma commits whatever the re-executed query started. The second finds no
    // active transaction.
    EXPECT_NO_THROW(t.confirma());
    EXPECT_NO_THROW(t.confirma()); // sin transacción activa no hace nada
}

// A connection opened with a role and dialect 1 must report that role and still return the date
// value through fecha().
TEST(FbServidor, RolYDialecto1)
{
    const QString base = BasePrueba::creaBase(QStringLiteral("rol"));
    {
        auto c = BasePrueba::conecta(base);
        Script s(*c);
        s.setTexto(QStringLiteral("CREATE ROLE USUARIO_PRUEBA; GRANT USUARIO_PRUEBA TO SYSDBA;"));
        s.ejecuta();
    }
    Conexion c(base, Entorno::usuario(), Entorno::clave(), QStringLiteral("USUARIO_PRUEBA"));
    // The dialect is set before conecta, so the new connection is opened with it.
    c.setDialecto(1);
    c.conecta();
    Transaccion t(c);
    Consulta q(c, t);
    q.setSql(QStringLiteral("SELECT CURRENT_ROLE, CAST('2024-03-01' AS DATE) FROM RDB$DATABASE"));
    q.ejecuta();
    EXPECT_EQ(q.campo(0).texto(), QStringLiteral("USUARIO_PRUEBA"));
    // Since the column carries a time in dialect 1, fecha() has to yield just the date for this
    // comparison to hold.
    EXPECT_EQ(q.campo(1).fecha(), QDate(2024, 3, 1)); // en dialecto 1 DATE lleva hora
}
