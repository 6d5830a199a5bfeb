// "Artículos" con "Todos" sobre un catálogo generado: carga por conjuntos (consulta del filtro
// y EXECUTE BLOCK por bloques) contra agregar los mismos artículos uno por uno.
// Uso: bench_filtro_conjuntos [ARTICULOS=50000]
#include "CatalogoBench.h"
#include "ErpPrueba.h"
#include "SesionPrueba.h"

#include "app/Sesion.h"
#include "db/MemTable.h"
#include "db/Registro.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "labels/CargaMasiva.h"
#include "labels/LoteEtiquetas.h"
#include "labels/addArticulos.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Huella de todo el lote (sin el consecutivo) para comparar las dos cargas
QByteArray Huella(MemTable &t)
{
    // Adds each value's text followed by '|', row by row, to a SHA-1. The separator keeps "1","23"
    // distinct from "12","3", and row order matters, so the two loads match only with the same
    // rows in the same order.
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (int i = 0; i < t.cantidad(); ++i)
        for (int c = 0; c < t.numCampos(); ++c)
            if (t.campos()[c].nombre != QLatin1String("Consecutivo"))
                h.addData(t.valorEn(i, c).toString().toUtf8() + '|');
    return h.result().toHex();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir carpeta;
    qputenv("XDG_CONFIG_HOME", carpeta.path().toUtf8());
    const int N = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 50000;
    try {
        ErpPrueba::Erp erp;
        // erp is declared in this scope because the session needs it to stay alive while in use.
        auto sesion = CatalogoBench::Abre(N, erp);
        if (!sesion)
            return 1;
        Sesion &s = *sesion;

        // El lote como lo arma la ventana al mostrarse
        LoteEtiquetas lote(s.fbDatabase, s.fbViewTrans, s.registro(), RutaIni());
        CatalogoBench::PreparaLote(lote);

        QElapsedTimer reloj;
        // Sólo la consulta del filtro: por línea y por periodo
        FiltroArticulos porLinea;
        porLinea.ultimos = false;
        porLinea.linea = true;
        // Filters by the line of whichever article comes first. With an empty table, Valor returns
        // -1.
        porLinea.IDlinea = int(CatalogoBench::Valor(s, QStringLiteral("SELECT FIRST 1 LINEA_ARTICULO_ID FROM ARTICULOS")));
        reloj.start();
        // Times only the query that returns ids; nothing is loaded into the batch.
        const qsizetype enLinea = porLinea.ids(s.fbDatabase, s.fbViewTrans).size();
        std::printf("consulta del filtro por línea: %lld artículos en %.0f ms\n", qint64(enLinea),
                    reloj.nsecsElapsed() / 1e6);
        FiltroArticulos porPeriodo;
        // The period covers the last 30 days up to today.
        porPeriodo.inicio = QDate::currentDate().addDays(-30);
        porPeriodo.fin = QDate::currentDate();
        reloj.restart();
        const qsizetype enPeriodo = porPeriodo.ids(s.fbDatabase, s.fbViewTrans).size();
        std::printf("consulta del filtro por periodo: %lld artículos en %.0f ms\n", qint64(enPeriodo),
                    reloj.nsecsElapsed() / 1e6);

        // "Todos" por conjuntos: consulta del filtro + carga
        FiltroArticulos todos;
        todos.todos = true;
        reloj.restart();
        // The set-based timing starts before the ids query, so it includes the query as well as
        // the load.
        const QList<int> ids = todos.ids(s.fbDatabase, s.fbViewTrans);
        QList<PedidoArticulo> pedidos;
        pedidos.reserve(ids.size());
        // Each article is requested with quantity 1, matching the one-by-one load below.
        for (int id : ids)
            pedidos.append({id, 1, {}});
        CargaMasiva carga(lote);
        int avisos = 0;
        double lectura = 0;
        // The progress callback counts notices and records the elapsed time when done equals
        // total. It processes pending events and returns true so the load continues.
        const ResultadoCarga res = carga.carga(pedidos, false, [&](int hechos, int total) {
            ++avisos;
            if (hechos == total)
                lectura = reloj.nsecsElapsed() / 1e6;
            QCoreApplication::processEvents();
            return true;
        });
        const double conjuntos = reloj.nsecsElapsed() / 1e6;
        const QByteArray h1 = Huella(lote.mArt());
        std::printf("por conjuntos: %d renglones en %.0f ms (lectura %.0f ms; %d avisos de avance, %lld fallos)\n",
                    lote.mArt().cantidad(), conjuntos, lectura, avisos, qint64(res.fallos.size()));
        std::fflush(stdout);

        // Los mismos artículos uno por uno
        lote.Limpia();
        reloj.restart();
        for (int id : ids)
            lote.AgregaArticulo(QString(), id, 1);
        const double unoAUno = reloj.nsecsElapsed() / 1e6;
        const QByteArray h2 = Huella(lote.mArt());
        std::printf("uno a uno: %d renglones en %.0f ms\n", lote.mArt().cantidad(), unoAUno);
        // The two hashes must match for the timings to compare the same work.
        std::printf("mismos renglones: %s\n", h1 == h2 ? "sí" : "NO");
        std::printf("filtro: %.0f ms, uno a uno: %.0f ms, razón: %.3f\n", conjuntos, unoAUno, conjuntos / unoAUno);
    } catch (const ErrorFb &e) {
        std::fprintf(stderr, "Error de Firebird: %s\n", e.what());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    }
    return 0;
}
