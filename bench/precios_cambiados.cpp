// "Precios cambiados" sobre el catálogo generado (50,000 artículos por omisión, 2 listas):
// anotar la impresión de todo el catálogo, cambiar el precio de uno de cada diez y medir la
// consulta de la cola (sólo cambiados y con los nunca impresos) y el llenado del lote
#include "CatalogoBench.h"
#include "ErpPrueba.h"
#include "SesionPrueba.h"

#include "app/Sesion.h"
#include "db/MemTable.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTransaccion.h"
#include "labels/CargaMasiva.h"
#include "labels/LoteEtiquetas.h"
#include "labels/PreciosImpresos.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

// The benchmark records every catalog article as printed and then changes one price in ten. It
// times the query for changed prices, with and without never-printed articles, and then the
// filling of the batch with the changed articles.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir carpeta;
    qputenv("XDG_CONFIG_HOME", carpeta.path().toUtf8());
    // N is the catalog size, 50000 by default.
    const int N = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 50000;
    try {
        ErpPrueba::Erp erp;
        auto sesion = CatalogoBench::Abre(N, erp);
        if (!sesion)
            return 1;
        Sesion &s = *sesion;

        LoteEtiquetas lote(s.fbDatabase, s.fbViewTrans, s.registro(), RutaIni());
        CatalogoBench::PreparaLote(lote, false);
        // The price list ids come from the prepared batch. Their order sets the order of the
        // prices in each record.
        QList<int> listas;
        for (const QString &id : lote.tIDPrecio)
            listas << id.toInt();

        std::vector<EtiquetaImpresa> impresas;
        {
            Consulta q(s.fbDatabase, s.fbViewTrans);
            q.setSql(QStringLiteral("SELECT ARTICULO_ID FROM ARTICULOS ORDER BY ARTICULO_ID"));
            for (q.ejecuta(); !q.eof(); q.siguiente()) {
                // Each article is recorded with 2 labels and a price of 12.5 in every list, so any
                // later price change counts as changed.
                EtiquetaImpresa e;
                e.articuloId = int(q.campo(0).entero());
                e.etiquetas = 2;
                e.precios.assign(size_t(listas.size()), Moneda::deTexto(QStringLiteral("12.5")));
                impresas.push_back(e);
            }
        }
        std::printf("Artículos: %zu; listas: %lld\n", impresas.size(), qint64(listas.size()));

        PreciosImpresos p(s.fbDatabase, s.fbViewTrans);
        QElapsedTimer reloj;
        reloj.start();
        p.anota(impresas, listas, lote.iMoneda1);
        std::printf("Anotar la impresión de todo el catálogo: %.0f ms\n", reloj.nsecsElapsed() / 1e6);

        // Uno de cada diez cambia de precio en la primera lista
        {
            // The update runs in its own transaction and is committed, so the queries below see
            // the new prices.
            Transaccion t(s.fbDatabase);
            Consulta q(s.fbDatabase, t);
            // One is added to the price in the first list for ids divisible by 10, such as 10, 20
            // and 30. value(0) gives 0 when there are no lists.
            q.setSql(QStringLiteral("UPDATE PRECIOS_ARTICULOS SET PRECIO = PRECIO + 1 WHERE MOD(ARTICULO_ID, 10) = 0 "
                                    "AND PRECIO_EMPRESA_ID = :l"));
            q.asigna(QStringLiteral("l"), qint64(listas.value(0)));
            q.ejecuta();
            t.confirma();
        }
        // Y uno de cada cien nunca se imprimió
        {
            Transaccion t(s.fbDatabase);
            Consulta q(s.fbDatabase, t);
            // Removing the print records for ids congruent to 1 mod 100, such as 1, 101 and 201,
            // makes those articles never printed.
            q.setSql(QStringLiteral("DELETE FROM TLV_ULTIMOS_PRECIOS_IMPRESOS WHERE MOD(ARTICULO_ID, 100) = 1"));
            q.ejecuta();
            t.confirma();
        }

        constexpr int Rondas = 3;
        double mejor = 1e30, mejorSin = 1e30;
        int cambiados = 0, conSin = 0;
        // Each round times both variants, and the best of three is kept for each. The counts come
        // from the last round.
        for (int ronda = 0; ronda < Rondas; ++ronda) {
            reloj.restart();
            cambiados = int(p.cambiados(listas, false).size());
            mejor = std::min(mejor, reloj.nsecsElapsed() / 1e6);
            reloj.restart();
            conSin = int(p.cambiados(listas, true).size());
            mejorSin = std::min(mejorSin, reloj.nsecsElapsed() / 1e6);
        }
        std::printf("Consulta de precios cambiados: %d artículos en %.0f ms\n", cambiados, mejor);
        std::printf("Con los nunca impresos: %d artículos en %.0f ms\n", conSin, mejorSin);

        // El lote completo con lo cambiado, como lo llena la ventana
        const QList<PedidoArticulo> pedidos = p.cambiados(listas, false);
        // The list of changes is fetched before the timer restarts, so only the filling through
        // CargaMasiva is timed.
        reloj.restart();
        CargaMasiva carga(lote);
        const ResultadoCarga r = carga.carga(pedidos, true);
        std::printf("Llenado del lote con los cambiados: %d renglones en %.0f ms\n", r.agregados,
                    reloj.nsecsElapsed() / 1e6);
    } catch (const ErrorFb &e) {
        std::fprintf(stderr, "Error de Firebird: %s\n", e.what());
        return 1;
    }
    return 0;
}
