// Alta de artículos en el lote de etiquetas (2 listas de precios, 2 roles de clave) sobre un
// catálogo generado, contra el piso: las mismas sentencias preparadas en un ciclo mínimo
#include "CatalogoBench.h"
#include "ErpPrueba.h"
#include "SesionPrueba.h"

#include "app/Sesion.h"
#include "db/MemTable.h"
#include "db/Registro.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTransaccion.h"
#include "labels/LoteEtiquetas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

// The benchmark times adding every catalog article to the label batch against a floor: the same
// five statements per article, run from their own prepared queries in a bare loop. It prints the
// best round of each and their ratio.
int main(int argc, char **argv)
{
    // The offscreen platform lets QApplication start with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir carpeta;
    // Settings resolved through XDG_CONFIG_HOME land in the temporary folder and go away with it.
    qputenv("XDG_CONFIG_HOME", carpeta.path().toUtf8());
    // N is the catalog size passed to CatalogoBench::Abre, 5000 by default.
    const int N = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5000;
    try {
        ErpPrueba::Erp erp;
        auto sesion = CatalogoBench::Abre(N, erp);
        if (!sesion)
            return 1;
        Sesion &s = *sesion;

        // Article ids in ascending order drive both timed loops, so the batch and the floor
        // process the same articles in the same order.
        std::vector<int> ids;
        {
            Consulta q(s.fbDatabase, s.fbViewTrans);
            q.setSql(QStringLiteral("SELECT ARTICULO_ID FROM ARTICULOS ORDER BY ARTICULO_ID"));
            for (q.ejecuta(); !q.eof(); q.siguiente())
                ids.push_back(int(q.campo(0).entero()));
        }

        // El lote como lo arma la ventana al mostrarse
        LoteEtiquetas lote(s.fbDatabase, s.fbViewTrans, s.registro(), RutaIni());
        // Only the marked key roles go into tIDClaves and tNomClaves. The floor below reads
        // indices 0 and 1 of these lists and of tIDPrecio, so it needs at least two marked roles
        // and two price lists.
        lote.LeeConfiguracion();
        for (const auto &e : lote.CargaRolesClave())
            if (e.marcado) {
                lote.tIDClaves << QString::number(e.id);
                lote.tNomClaves << e.nombre;
            }
        lote.CargaListasPrecio();
        lote.precSP = lote.cfg.precSP;
        lote.LeeSucursal();
        lote.ArmaCampos();
        lote.Limpia();
        std::printf("Artículos: %zu; listas: %lld; roles: %lld; parámetros del precio: %d\n", ids.size(),
                    qint64(lote.tIDPrecio.size()), qint64(lote.tIDClaves.size()), lote.parametrosPrecio());

        // Las sentencias que corre una alta, para el piso
        QStringList sentencias;
        {
            // Statements run while `bitacora` exists are read back through ejecutadas(). A single
            // add of the first article yields the statement texts that the floor reuses.
            RegistroSentencias bitacora;
            lote.AgregaArticulo(QString(), ids.front(), 1);
            sentencias = bitacora.ejecutadas();
        }
        // The floor picks statements 0, 1 and 3 by position. A different count or order would time
        // different SQL, so any other count stops the benchmark.
        if (sentencias.size() != 5) {
            std::fprintf(stderr, "Se esperaban 5 sentencias por artículo y hubo %lld\n", qint64(sentencias.size()));
            return 1;
        }
        Consulta qArt(s.fbDatabase, s.fbViewTrans), qPrecio(s.fbDatabase, s.fbViewTrans),
            qClave(s.fbDatabase, s.fbViewTrans);
        qArt.setSql(sentencias[0]);
        qPrecio.setSql(sentencias[1]);
        qClave.setSql(sentencias[3]);
        qArt.prepara();
        qPrecio.prepara();
        qClave.prepara();
        // The floor binds the same list, role and currency ids that the batch holds after its
        // setup.
        const qint64 pr1 = lote.tIDPrecio[0].toLongLong(), pr2 = lote.tIDPrecio[1].toLongLong();
        const qint64 rol1 = lote.tIDClaves[0].toLongLong(), rol2 = lote.tIDClaves[1].toLongLong();
        const qint64 rol = lote.sRol.toLongLong();
        const qint64 moneda = lote.iMoneda1;

        // Each result read in the floor adds to `control`, which is printed at the end, so the
        // values fetched are actually used.
        qint64 control = 0;
        // Per article the floor runs one article query, two price executions (one per list) and
        // two key lookups (one per role). That makes five, matching the five statements recorded
        // for one add.
        auto piso = [&] {
            for (int id : ids) {
                qArt.asigna(QStringLiteral("pr1"), pr1);
                qArt.asigna(QStringLiteral("pr2"), pr2);
                qArt.asigna(QStringLiteral("monId"), moneda);
                qArt.asigna(QStringLiteral("rol"), rol);
                qArt.asigna(QStringLiteral("id"), qint64(id));
                qArt.ejecuta();
                const Moneda precios[2] = {qArt.campo(QStringLiteral("precio1")).moneda(),
                                           qArt.campo(QStringLiteral("precio2")).moneda()};
                qArt.cierra();
                for (const Moneda &p : precios) {
                    const QVariant cero(qint64(0));
                    // These nine values fill p0 to p8 in order. Each price fetched from the
                    // article query gets its own execution.
                    const QVariant valores[9] = {
                        qint64(id), QVariant::fromValue(p), QStringLiteral("S"), QStringLiteral("P"), cero, cero,
                        cero,       QStringLiteral("N"),    QStringLiteral("S")};
                    for (int i = 0; i < 9; ++i)
                        qPrecio.asigna(QStringLiteral("p%1").arg(i), valores[i]);
                    qPrecio.ejecuta();
                    control += qPrecio.campo(0).moneda().diezmilesimas();
                    qPrecio.cierra();
                }
                for (qint64 r : {rol1, rol2}) {
                    qClave.asigna(QStringLiteral("ID"), r);
                    qClave.asigna(QStringLiteral("IDArt"), qint64(id));
                    qClave.ejecuta();
                    // When the article has no key for that role the query is at eof, and the
                    // lookup adds 0.
                    control += qClave.eof() ? 0 : qClave.campo(0).texto().size();
                    qClave.cierra();
                }
            }
        };
        // Clearing first makes every round add all ids to an empty batch, so the rounds can be
        // compared.
        auto alta = [&] {
            lote.Limpia();
            for (int id : ids)
                lote.AgregaArticulo(QString(), id, 1);
        };

        // Rondas alternadas; la mejor de cada modo (la máquina es compartida)
        constexpr int Rondas = 3;
        // Starting at 1e30 lets the first round's times become the minima.
        double mejorPiso = 1e30, mejorAlta = 1e30;
        QElapsedTimer reloj;
        // Floor and batch alternate within each round, so both see similar machine load.
        for (int ronda = 0; ronda < Rondas; ++ronda) {
            reloj.start();
            piso();
            const double p = reloj.nsecsElapsed() / 1e6;
            reloj.restart();
            alta();
            const double a = reloj.nsecsElapsed() / 1e6;
            mejorPiso = std::min(mejorPiso, p);
            mejorAlta = std::min(mejorAlta, a);
            std::printf("ronda %d: piso %.0f ms, lote %.0f ms (%d renglones)\n", ronda + 1, p, a,
                        lote.mArt().cantidad());
            std::fflush(stdout);
        }
        // Milliseconds times 1000 over the article count gives µs per article. For example, 5000
        // articles in 750 ms gives 150 µs.
        const double porArt = mejorAlta * 1000.0 / double(ids.size());
        const double porArtPiso = mejorPiso * 1000.0 / double(ids.size());
        std::printf("Lote de etiquetas: %zu artículos en %.0f ms (%.0f µs por artículo)\n", ids.size(), mejorAlta,
                    porArt);
        std::printf("Piso (mismas sentencias preparadas, ciclo mínimo): %.0f ms (%.0f µs por artículo)\n", mejorPiso,
                    porArtPiso);
        // The ratio uses the best round of each mode.
        std::printf("Razón lote / piso: %.2f (meta: 1.5 o menos)\n", mejorAlta / mejorPiso);
        std::printf("(control %lld)\n", control);
    } catch (const ErrorFb &e) {
        std::fprintf(stderr, "Error de Firebird: %s\n", e.what());
        return 1;
    }
    return 0;
}
