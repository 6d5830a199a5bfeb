// Instala el esquema del complemento en las empresas de una carpeta de datos del ERP.
// Uso: etiquetas-esquema CARPETA [usuario clave] [--demo]
// Con --demo deja configuradas las empresas (listas de precios, rol de la clave, folio, forma)
// para que "Imprimir etiquetas" funcione desde el primer inicio de sesión.
#include "db/InstaladorEsquema.h"
#include "db/Registro.h"
#include "db/fbConexion.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTransaccion.h"
#include "platform/PerfilesErp.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// Primer id que devuelve la consulta (0 si no hay)
qint64 PrimerId(Conexion &c, Transaccion &t, const QString &sql, const QString &nombre = {})
{
    Consulta q(c, t);
    q.setSql(sql);
    // A null nombre means the SQL has no :n parameter. The default argument is a null QString,
    // while an empty literal would still be bound.
    if (!nombre.isNull())
        q.asigna(QStringLiteral("n"), nombre);
    q.ejecuta();
    // An empty result gives 0. Callers treat 0 as not found, because pon ignores ids that are not
    // positive.
    const qint64 id = q.eof() ? 0 : q.campo(0).entero();
    // The query is closed before returning, since the same transaction runs the next lookup right
    // after.
    q.cierra();
    return id;
}

// Ajustes de demostración; sólo se escriben los que están en blanco
void ConfiguraDemo(Conexion &c, Transaccion &t, RegistroAjustes &reg, QTextStream &salida, const QString &empresa)
{
    const QString etq = QStringLiteral("Etiquetas");
    // pon writes only a positive id and only over a value that is blank after trimming, so running
    // --demo again never overwrites settings already chosen.
    auto pon = [&](const QString &clave, qint64 id) {
        if (id > 0 && reg.lee(etq, clave).trimmed().isEmpty())
            reg.escribe(etq, clave, QString::number(id));
    };
    const QString rol = QStringLiteral("select rol_clave_art_id from roles_claves_articulos where nombre = :n");
    const QString lista = QStringLiteral("select precio_empresa_id from precios_empresa where nombre = :n");
    const qint64 barras = PrimerId(c, t, rol, QStringLiteral("Código de barras"));
    const qint64 principal = PrimerId(c, t, rol, QStringLiteral("Clave principal"));
    const qint64 listaL =
        PrimerId(c, t, QStringLiteral("select first 1 precio_empresa_id from precios_empresa where id_interno = 'L'"));
    // The barcode role is preferred; when no role has that name (id 0), the principal key role is
    // used instead.
    pon(QStringLiteral("Rol_clave_etiquetas"), barras ? barras : principal);
    // Both key lists are considered only when the first one is blank, and each is still written
    // only if blank itself.
    if (reg.lee(etq, QStringLiteral("listaClaves1")).trimmed().isEmpty()) {
        pon(QStringLiteral("listaClaves1"), barras);
        pon(QStringLiteral("listaClaves2"), principal);
    }
    if (reg.lee(etq, QStringLiteral("listaprecios1")).trimmed().isEmpty()) {
        pon(QStringLiteral("listaprecios1"), listaL);
        pon(QStringLiteral("listaprecios2"), PrimerId(c, t, lista, QStringLiteral("Mayoreo")));
    }
    pon(QStringLiteral("moneda1"),
        PrimerId(c, t, QStringLiteral("select first 1 moneda_id from monedas where es_moneda_local = 'S'")));
    // The folio is text rather than an id, so it bypasses pon but keeps the same only-if-blank
    // rule.
    if (reg.lee(etq, QStringLiteral("FolioCambioPrecios")).trimmed().isEmpty())
        reg.escribe(etq, QStringLiteral("FolioCambioPrecios"), QStringLiteral("CP0000001"));
    // La forma de etiquetas de los usuarios de la demostración
    for (const char *usuario : {"SYSDBA", "SUPERVISOR", "CAJERO", "VENDEDOR"}) {
        // For each listed user, forma is passed with true and checked afterwards. When it is
        // blank, the default form name is passed again with false.
        QString forma;
        reg.ValorRegistro(QStringLiteral("EtiquetasTolvanas"), QStringLiteral("col_Cenefa"), QString::fromLatin1(usuario),
                          QStringLiteral("Forma"), forma, true);
        if (forma.trimmed().isEmpty()) {
            forma = QStringLiteral("Anaquel 3x10 Carta");
            reg.ValorRegistro(QStringLiteral("EtiquetasTolvanas"), QStringLiteral("col_Cenefa"),
                              QString::fromLatin1(usuario), QStringLiteral("Forma"), forma, false);
        }
    }
    // The settings are committed only if the transaction is still active, and the confirmation
    // line is printed afterwards.
    if (t.activa())
        t.confirma();
    salida << empresa << ": empresa de demostración configurada (listas de precios, rol de la clave, folio, forma)\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream salida(stdout);
    QStringList args = app.arguments();
    // removeAll lets --demo appear anywhere. Removing it first keeps args[1..3] as folder, user
    // and password.
    const bool demo = args.removeAll(QStringLiteral("--demo")) > 0;
    if (args.size() < 2) {
        salida << "Uso: etiquetas-esquema CARPETA_DE_DATOS [usuario clave]\n";
        return 2;
    }
    QString db = args[1];
    // The folder gets a trailing slash before the database paths are built from it.
    if (!db.endsWith(QLatin1Char('/')))
        db += QLatin1Char('/');
    // The user defaults to SYSDBA, and value() gives an empty password when none is passed.
    const QString usuario = args.value(2, QStringLiteral("SYSDBA"));
    const QString clave = args.value(3);
    int errores = 0;
    try {
        // The configuration database is read first to list the companies. Its query is closed and
        // committed before the loop, but config and tc stay alive because each installer receives
        // pointers to them.
        Conexion config(RutaSistema(db, QStringLiteral("Config.fdb")), usuario, clave, QStringLiteral("USUARIO_MICROSIP"));
        config.conecta();
        Transaccion tc(config);
        Consulta q(config, tc);
        q.setSql(QStringLiteral("select nombre_corto from empresas order by nombre_corto"));
        QStringList empresas;
        for (q.ejecuta(); !q.eof(); q.siguiente())
            empresas << q.campo(0).texto();
        q.cierra();
        tc.confirma();
        // Each company gets its own connection, transaction and cache. A failed install only
        // counts an error and the loop goes on; the demo settings are applied only after a
        // successful install.
        for (const QString &empresa : empresas) {
            Conexion c(RutaEmpresa(db, empresa), usuario, clave, QStringLiteral("USUARIO_MICROSIP"));
            c.conecta();
            Transaccion t(c);
            CacheRegistro cache;
            RegistroAjustes reg(c, t, cache);
            InstaladorEsquema inst(c, t, reg, &config, &tc);
            // Each log line is prefixed with the company and flushed at once, so progress shows
            // while the install runs.
            inst.setBitacora([&](const QString &l) { salida << empresa << ": " << l << '\n'; salida.flush(); });
            if (inst.ejecuta() != InstaladorEsquema::Resultado::Instalado)
                ++errores;
            else if (demo)
                ConfiguraDemo(c, t, reg, salida, empresa);
        }
    } catch (const ErrorFb &e) {
        // A database exception aborts the remaining companies and exits with 1; otherwise the exit
        // code is 1 only if some company failed.
        salida << "Error " << e.codigo() << ": " << e.texto() << '\n';
        return 1;
    }
    return errores ? 1 : 0;
}
