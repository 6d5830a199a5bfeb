// Aplicar un documento de 10 000 artículos × 3 listas (30 000 precios y el estatus) contra el piso:
// las mismas 30 000 escrituras en bloques EXECUTE BLOCK de sentencias UPDATE por llave primaria.
// Se corre a mano con el entorno de las pruebas (ETQ_FB_CLAVE, ETQ_PRUEBAS_DIR...).
#include "BasePrueba.h"
#include "ErpPrueba.h"
#include "SesionPrueba.h"

#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTransaccion.h"
#include "prices/AplicaCambio.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {
// Wraps a UTF-8 literal in a QString, so SQL text and names with accented characters keep their
// bytes.
QString S(const char *t) { return QString::fromUtf8(t); }

// Runs a single statement in its own transaction and commits it. The :fol parameter is bound only
// when a folio is given, so statements without that placeholder can pass nothing.
void Ejecuta(Conexion &c, const QString &sql, const QString &folio = {})
{
    Transaccion t(c);
    Consulta q(c, t);
    q.setSql(sql);
    if (!folio.isEmpty())
        q.asigna(S("fol"), folio);
    q.ejecuta();
    t.confirma();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The first argument is the number of articles and defaults to 10000. A non-numeric argument
    // gives 0 through toInt.
    const int articulos = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;
    try {
        ErpPrueba::Opciones o;
        o.demo = false;
        o.articulos = articulos;
        o.empresas = QStringList{S("Medida")};
        std::fprintf(stderr, "Creando el ERP con %d artículos...\n", articulos);
        const ErpPrueba::Erp erp = ErpPrueba::crea(o);
        if (!erp.ok) {
            std::fprintf(stderr, "No se creó el ERP: %s\n", qPrintable(erp.error));
            return 1;
        }
        // Installs the price-change schema in the company database before any document is
        // inserted. A non-empty result is the error text and stops the run.
        const QString e = SesionPrueba::instalaEsquema(erp.empresaBd());
        if (!e.isEmpty()) {
            std::fprintf(stderr, "Esquema: %s\n", qPrintable(e));
            return 1;
        }
        auto c = BasePrueba::conecta(erp.empresaBd());

        // Ids de las filas en moneda local que se van a escribir (para el piso)
        std::vector<std::pair<qint64, QString>> filas;
        {
            Transaccion t(*c);
            Consulta q(*c, t);
            // Reads only local-currency rows, in article order and then list order. The UPDATE
            // loop below walks this vector by index, so this order decides which price each row
            // receives.
            q.setSql(S("SELECT pa.precio_articulo_id FROM precios_articulos pa JOIN monedas m ON m.moneda_id = pa.moneda_id"
                       " WHERE m.es_moneda_local = 'S' ORDER BY pa.articulo_id, pa.precio_empresa_id"));
            for (q.ejecuta(); !q.eof(); q.siguiente())
                filas.push_back({q.campo(0).entero(), {}});
            t.confirma();
        }
        std::fprintf(stderr, "%zu precios por escribir\n", filas.size());

        // Each timing keeps the minimum over the rounds. The 1e30 start means the first round
        // always replaces it.
        constexpr int Rondas = 3;
        double aplicar = 1e30, piso = 1e30;
        QElapsedTimer reloj;
        for (int ronda = 0; ronda < Rondas; ++ronda) {
            // Documento con un precio nuevo por artículo y lista (en el servidor)
            const QString folio = S("BE%1").arg(ronda + 1, 7, 10, QLatin1Char('0'));
            // Inserts one pending ('P') row per article and price list through the CROSS JOIN. The
            // round is added to the price so every round stores a new value: article 7 in round 2
            // gets 10 + 7 + 2 = 19.
            Ejecuta(*c,
                    S("INSERT INTO tlv_cambio_precios (folio, fecha, precio_empresa_id, articulo_id, precio, precioa,"
                      " utilidad, costo_ultima_compra, estatus, tlv_camb_pre_id)"
                      " SELECT :fol, CURRENT_DATE, pe.precio_empresa_id, a.articulo_id, 10 + MOD(a.articulo_id, 500) + %1,"
                      " 0, 25, 8, 'P', NEXT VALUE FOR gen_tlv_camb_prec FROM articulos a CROSS JOIN precios_empresa pe")
                        .arg(ronda),
                    folio);

            // Piso: las mismas escrituras en bloques de sentencias por llave primaria; se deshacen
            {
                Transaccion t(*c);
                reloj.start();
                // Each EXECUTE BLOCK carries up to 100 UPDATE statements. With 30000 rows that
                // makes 300 statements, and std::min trims the last block when the count is not a
                // multiple of 100.
                constexpr int PorBloque = 100; // el servidor admite 256 contextos por sentencia
                for (std::size_t i = 0; i < filas.size(); i += PorBloque) {
                    QString sql = S("EXECUTE BLOCK AS BEGIN\n");
                    for (std::size_t k = i; k < std::min(filas.size(), i + PorBloque); ++k)
                        sql += S("UPDATE precios_articulos SET precio = %1, fecha_hora_ult_modif = CURRENT_TIMESTAMP"
                                 " WHERE precio_articulo_id = %2;\n")
                                   .arg(10 + int(k % 500) + ronda)
                                   .arg(filas[k].first);
                    sql += S("END");
                    Consulta q(*c, t);
                    q.setSql(sql);
                    q.ejecuta();
                }
                Consulta st(*c, t);
                // Marks the pending rows of the document as applied, so the floor also pays for
                // the status write that applying does.
                st.setSql(S("UPDATE tlv_cambio_precios SET estatus = 'A' WHERE folio = :fol AND estatus = 'P'"));
                st.asigna(S("fol"), folio);
                st.ejecuta();
                // The time is taken before the rollback, so undoing the writes is not counted in
                // the floor.
                piso = std::min(piso, double(reloj.nsecsElapsed()) / 1e6);
                // Rolling back leaves the prices and the 'P' status untouched. AplicaPrecios in
                // the same round therefore still finds the whole document pending.
                t.deshace();
            }

            reloj.restart();
            // Applies the committed document through the real path. Any state other than Hecho
            // ends the program with exit code 1.
            const ResultadoAplica r = AplicaPrecios(*c, folio);
            const double ms = double(reloj.nsecsElapsed()) / 1e6;
            if (r.estado != ResultadoCambio::Hecho) {
                std::fprintf(stderr, "No se aplicó (estado %d)\n", int(r.estado));
                return 1;
            }
            aplicar = std::min(aplicar, ms);
            std::fprintf(stderr, "ronda %d: aplicar %.0f ms (%d precios, %d nuevos)\n", ronda + 1, ms, r.escritos,
                         r.insertados);
        }
        // A ratio above 1 means applying costs more than the bare primary-key updates.
        std::printf("aplicar: %.0f ms, piso: %.0f ms, razón: %.2f\n", aplicar, piso, aplicar / piso);
    } catch (const ErrorFb &e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    }
    return 0;
}
