// Guardado de un documento de cambio de precios (N artículos × 3 listas) contra el piso: los
// mismos renglones insertados con un EXECUTE BLOCK por bloque; también el alta y la reapertura
#include "ErpPrueba.h"
#include "SesionPrueba.h"

#include "app/Sesion.h"
#include "db/Registro.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbScript.h"
#include "db/fbTransaccion.h"
#include "prices/DocumentoPrecios.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Runs one statement in its own transaction and commits it.
void Ejecuta(Sesion &s, const QString &sql)
{
    Transaccion t(s.fbDatabase);
    Consulta q(s.fbDatabase, t);
    q.setSql(sql);
    q.ejecuta();
    t.confirma();
}

// Piso: los mismos renglones y columnas con un EXECUTE BLOCK de 100 renglones por sentencia,
// sin nada más (ni folio, ni versión, ni instantánea)
qint64 Piso(Sesion &s, DocumentoPrecios &d)
{
    // Deletes rows left by an earlier floor run, so the fixed folio starts empty.
    Ejecuta(s, QStringLiteral("DELETE FROM TLV_CAMBIO_PRECIOS WHERE FOLIO = 'PISO00001'"));
    MemTable &m = d.mCamb();
    // The header declares folio, date and status once, plus six parameters per row. With B = 100
    // that makes 3 + 6 × 100 = 603 input parameters in a single statement.
    QString cab = QStringLiteral("EXECUTE BLOCK (f CHAR(9) = :f, d DATE = :d, e CHAR(1) = :e");
    QString cuerpo;
    constexpr int B = 100;
    for (int k = 0; k < B; ++k) {
        cab += QStringLiteral(", l%1 INTEGER = :l%1, a%1 INTEGER = :a%1, p%1 NUMERIC(9,2) = :p%1,"
                              " q%1 NUMERIC(9,2) = :q%1, c%1 NUMERIC(9,2) = :c%1, u%1 NUMERIC(9,2) = :u%1")
                   .arg(k);
        // Every INSERT reuses the shared folio, date and status, and takes its id from the same
        // generator the document uses.
        cuerpo += QStringLiteral("INSERT INTO tlv_cambio_precios (folio,fecha,precio_empresa_id,articulo_id,precio,"
                                 "precioa,costo_ultima_compra,estatus,utilidad,tlv_camb_pre_id) VALUES "
                                 "(:f,:d,:l%1,:a%1,:p%1,:q%1,:c%1,:e,:u%1,NEXT VALUE FOR gen_tlv_camb_prec);\n")
                      .arg(k);
    }
    // The timer starts after the SQL text is built, so the floor counts binding, execution and
    // commit only.
    QElapsedTimer reloj;
    reloj.start();
    Transaccion t(s.fbDatabase);
    Consulta q(s.fbDatabase, t);
    q.setSql(cab + QStringLiteral(")\nAS\nBEGIN\n") + cuerpo + QStringLiteral("END"));
    q.asigna(QStringLiteral("f"), QStringLiteral("PISO00001"));
    q.asigna(QStringLiteral("d"), QDate::currentDate());
    q.asigna(QStringLiteral("e"), QStringLiteral("P"));
    int k = 0;
    // Rows are bound list by list: every article for list 0, then every article for list 1, and so
    // on. k is the row's slot within the current block.
    for (int n = 0; n < d.C(); ++n)
        for (int i = 0; i < m.cantidad(); ++i) {
            q.asigna(QStringLiteral("l%1").arg(k), d.listas()[std::size_t(n)].precioEmpresaId);
            q.asigna(QStringLiteral("a%1").arg(k), m.valorEn(i, QStringLiteral("Articulo_id")));
            q.asigna(QStringLiteral("p%1").arg(k), m.valorEn(i, DocumentoPrecios::campoPrecio(n)));
            q.asigna(QStringLiteral("q%1").arg(k), m.valorEn(i, DocumentoPrecios::campoActual(n)));
            q.asigna(QStringLiteral("c%1").arg(k), m.valorEn(i, QStringLiteral("CostoUC")));
            q.asigna(QStringLiteral("u%1").arg(k), m.valorEn(i, DocumentoPrecios::campoPorcentaje(n)));
            // Executes once 100 slots are bound, then starts again from slot 0, overwriting the
            // previous values.
            if (++k == B) {
                q.ejecuta();
                k = 0;
            }
        }
    t.confirma();
    const qint64 ms = reloj.elapsed();
    // Removes the floor rows so they do not mix with the document saved next.
    Ejecuta(s, QStringLiteral("DELETE FROM TLV_CAMBIO_PRECIOS WHERE FOLIO = 'PISO00001'"));
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets QApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir carpeta;
    // Points XDG_CONFIG_HOME at the temporary folder, so configuration files the process writes
    // land there and go away with it.
    qputenv("XDG_CONFIG_HOME", carpeta.path().toUtf8());
    const int N = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;
    try {
        ErpPrueba::Opciones o;
        o.demo = false;
        o.articulos = N;
        o.empresas = {QStringLiteral("Ferreteria_Demo")};
        std::printf("Creando el ERP con %d artículos...\n", N);
        std::fflush(stdout);
        const ErpPrueba::Erp erp = ErpPrueba::crea(o);
        if (!erp.ok) {
            std::fprintf(stderr, "No se creó el ERP: %s\n", qPrintable(erp.error));
            return 1;
        }
        QString error;
        auto sesion = SesionPrueba::abre(erp, {}, &error);
        if (!sesion) {
            std::fprintf(stderr, "Sin sesión: %s\n", qPrintable(error));
            return 1;
        }
        Sesion &s = *sesion;
        // Adds one row per company price list: the name is cut to 15 characters, the suggested
        // value is 10 × POSICION (position 3 gives 30), and INC is 'N' only for position 1.
        Ejecuta(s, QStringLiteral("INSERT INTO TLV_CMP_PRECIOS (PRECIO_EMPRESA_ID, NOMBRE, UT_SUGERIDA, POSICION, INC) "
                                  "SELECT PRECIO_EMPRESA_ID, LEFT(NOMBRE, 15), 10 * POSICION, POSICION, "
                                  "IIF(POSICION = 1, 'N', 'S') FROM PRECIOS_EMPRESA"));
        // Stores the starting folio in the registry before the document reads its settings.
        s.registro().escribe(QStringLiteral("Etiquetas"), QStringLiteral("FolioCambioPrecios"),
                             QStringLiteral("CP0000001"));

        DocumentoPrecios d(s);
        // Settings are read before nuevo, because the new document is built from them.
        d.leeAjustes();
        d.nuevo();
        QList<DocumentoPrecios::Entrada> entradas;
        {
            Consulta q(s.fbDatabase, s.fbViewTrans);
            q.setSql(QStringLiteral("SELECT ARTICULO_ID FROM ARTICULOS ORDER BY 1"));
            for (q.ejecuta(); !q.eof(); q.siguiente())
                entradas.append({QString(), int(q.campo(0).entero())});
        }
        QElapsedTimer reloj;
        reloj.start();
        // Only adding the articles is timed here; loading the ids is not.
        d.AgregaArticulos(entradas, std::nullopt, {}, true);
        std::printf("alta de %d artículos × %d listas: %lld ms\n", d.mCamb().cantidad(), d.C(),
                    static_cast<long long>(reloj.elapsed()));

        // The floor runs before the save on the same document in memory, so both write the same
        // rows.
        const qint64 piso = Piso(s, d);
        reloj.restart();
        d.GuardaDocumento();
        const qint64 guardar = reloj.elapsed();

        reloj.restart();
        DocumentoPrecios r(s);
        r.leeAjustes();
        // A second document reopens the folio the save assigned. Its row count shows whether every
        // row came back.
        r.abre(d.folio());
        std::printf("reapertura: %lld ms (%d renglones)\n", static_cast<long long>(reloj.elapsed()),
                    r.mCamb().cantidad());
        // When the floor took 0 ms, the ratio prints as 0 to avoid dividing by zero.
        std::printf("guardar: %lld ms, piso: %lld ms, razón: %.2f\n", static_cast<long long>(guardar),
                    static_cast<long long>(piso), piso > 0 ? double(guardar) / double(piso) : 0.0);
    } catch (const ErrorFb &e) {
        std::fprintf(stderr, "Error de Firebird: %s\n", e.what());
        return 1;
    } catch (const ErrorDocumento &e) {
        std::fprintf(stderr, "Error: %s %s\n", e.what(), qPrintable(e.detalle()));
        return 1;
    }
    return 0;
}
