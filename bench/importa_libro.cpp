// Importar un libro .xlsx con las claves de todo un catálogo generado: la carga por conjuntos
// (lectura del libro, búsquedas y altas en pocas sentencias) contra el alta de uno en uno
// (AgregaArticulo por renglón) de los mismos artículos. Compara también los renglones.
//   bench_importa_libro [artículos]
#include "CatalogoBench.h"
#include "ErpPrueba.h"
#include "SesionPrueba.h"

#include "app/Sesion.h"
#include "common/ExportaGrid.h"
#include "db/MemTable.h"
#include "db/Registro.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTransaccion.h"
#include "labels/ImportaArchivos.h"
#include "labels/LoteEtiquetas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir carpeta;
    qputenv("XDG_CONFIG_HOME", carpeta.path().toUtf8());
    const int N = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 50000;
    try {
        ErpPrueba::Erp erp;
        auto sesion = CatalogoBench::Abre(N, erp);
        if (!sesion)
            return 1;
        Sesion &s = *sesion;

        // All article ids in order; they are used here only to report the count.
        std::vector<int> ids;
        {
            Consulta q(s.fbDatabase, s.fbViewTrans);
            q.setSql(QStringLiteral("SELECT ARTICULO_ID FROM ARTICULOS ORDER BY ARTICULO_ID"));
            for (q.ejecuta(); !q.eof(); q.siguiente())
                ids.push_back(int(q.campo(0).entero()));
        }

        // El lote como lo arma la ventana al mostrarse
        LoteEtiquetas lote(s.fbDatabase, s.fbViewTrans, s.registro(), RutaIni());
        CatalogoBench::PreparaLote(lote);
        std::printf("Artículos: %zu; listas: %lld; roles: %lld; parámetros del precio: %d\n", ids.size(),
                    qint64(lote.tIDPrecio.size()), qint64(lote.tIDClaves.size()), lote.parametrosPrecio());

        // Libro con la clave principal de cada artículo y 2 etiquetas
        std::vector<QString> claves;
        {
            Consulta q(s.fbDatabase, s.fbViewTrans);
            // Takes each article's key under role lote.sRol, in article order. Articles without a
            // key in that role are left out, so claves can be shorter than ids.
            q.setSql(QStringLiteral("SELECT c.CLAVE_ARTICULO FROM ARTICULOS a JOIN CLAVES_ARTICULOS c ON "
                                    "c.ARTICULO_ID = a.ARTICULO_ID AND c.ROL_CLAVE_ART_ID = %1 ORDER BY a.ARTICULO_ID")
                         .arg(lote.sRol));
            for (q.ejecuta(); !q.eof(); q.siguiente())
                claves.push_back(q.campo(0).texto());
        }
        const QString ruta = carpeta.filePath(QStringLiteral("claves.xlsx"));
        {
            // Three columns: Nombre stays blank and Unidades is 2 on every row.
            QStandardItemModel m(int(claves.size()), 3);
            m.setHorizontalHeaderLabels({QStringLiteral("Clave"), QStringLiteral("Nombre"), QStringLiteral("Unidades")});
            for (int i = 0; i < int(claves.size()); ++i) {
                m.setData(m.index(i, 0), claves[size_t(i)]);
                m.setData(m.index(i, 2), 2);
            }
            // An empty string means the workbook was written.
            const QString e = EscribeLibroXlsx(m, ruta);
            if (!e.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(e));
                return 1;
            }
        }
        QElapsedTimer reloj;
        reloj.start();
        // The batch is emptied inside the timed span, so the book load starts from an empty batch.
        lote.Limpia();
        const InformeCarga inf = CargaLibroLote(lote, ruta, ColumnasLibro{});
        const qint64 conjunto = reloj.elapsed();
        // CRLF pairs in the report become spaces so it prints on one line.
        std::printf("%s\n", qPrintable(QString(inf.texto).replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
        // Copia de los renglones para compararlos
        MemTable &t = lote.mArt();
        // Copies every value now, because the batch is cleared before the one-by-one load.
        std::vector<QVariantList> filas;
        for (int f = 0; f < t.cantidad(); ++f) {
            QVariantList v;
            for (int c = 0; c < t.numCampos(); ++c)
                v << t.valorEn(f, c);
            filas.push_back(v);
        }
        reloj.restart();
        lote.Limpia();
        for (const QString &c : claves)
            lote.AgregaArticulo(c, 0, 2);
        const qint64 uno = reloj.elapsed();
        // A different row count counts as one difference. Cells are then compared one by one over
        // the rows both loads share.
        int diferentes = t.cantidad() == int(filas.size()) ? 0 : 1;
        for (int f = 0; f < t.cantidad() && f < int(filas.size()); ++f)
            for (int c = 0; c < t.numCampos(); ++c)
                if (t.valorEn(f, c) != filas[size_t(f)][c])
                    ++diferentes;
        std::printf("renglones: %d; valores distintos entre los dos modos: %d\n", t.cantidad(), diferentes);
        // max with 1 keeps the ratio defined when the one-by-one load takes 0 ms.
        std::printf("libro %zu: %lld ms, uno a uno: %lld ms, razón: %.3f\n", claves.size(), conjunto, uno,
                    double(conjunto) / double(std::max<qint64>(uno, 1)));
    } catch (const ErrorFb &e) {
        std::fprintf(stderr, "Error de Firebird: %s\n", e.what());
        return 1;
    }
    return 0;
}
