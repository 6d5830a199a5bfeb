// ART.TXT de un catálogo generado contra isql escribiendo la consulta simple (claves, nombres y
// precios) a un archivo, en la misma corrida; memoria máxima del proceso antes y después.
// Uso: bench_art_txt [articulos]   (por omisión 100000)
#include "Entorno.h"
#include "ErpPrueba.h"

#include "collectors/ArchivoArticulos.h"
#include "db/fbConexion.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTransaccion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Memoria residente máxima del proceso (kB)
long MemoriaMaxima()
{
    // Reads the Linux process status file. Where it cannot be opened, the function returns -1.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmHWM:   12345 kB" loses its 6-character prefix, is trimmed, and its first
    // space-separated token, 12345, is returned in kB. If no VmHWM line exists, the result is -1.
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // std::atoi gives 0 for non-numeric input, which would build a catalogue with no articles.
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    ErpPrueba::Opciones o;
    o.demo = false;
    o.articulos = n;
    o.usuarios = false;
    QElapsedTimer reloj;
    reloj.start();
    const ErpPrueba::Erp erp = ErpPrueba::crea(o);
    if (!erp.ok) {
        std::fprintf(stderr, "No se pudo crear el ERP: %s\n", qPrintable(erp.error));
        return 1;
    }
    std::printf("catálogo de %d artículos creado en %lld ms\n", n, reloj.elapsed());
    QTemporaryDir dir;
    try {
        // One connection and one transaction serve the lookups, every generator round and the
        // variants query.
        Conexion c(erp.empresaBd(), Entorno::usuario(), Entorno::clave());
        c.conecta();
        Transaccion t(c);
        int lista = 0;
        qint64 claves = 0;
        {
            Consulta q(c, t);
            // Takes the price list whose ID_INTERNO is 'L'. The value is read without checking
            // eof, so the generated catalogue must contain such a list.
            q.setSql(QStringLiteral("SELECT PRECIO_EMPRESA_ID FROM PRECIOS_EMPRESA WHERE ID_INTERNO = 'L'"));
            q.ejecuta();
            lista = int(q.campo(0).entero());
            // Closes the cursor before the same Consulta is reused for the key count.
            q.cierra();
            q.setSql(QStringLiteral("SELECT COUNT(*) FROM CLAVES_ARTICULOS"));
            q.ejecuta();
            claves = q.campo(0).entero();
        }
        std::printf("%lld claves, lista %d\n", claves, lista);

        // isql con la consulta simple, salida a un archivo
        const QString sqlIsql = dir.path() + QStringLiteral("/consulta.sql");
        {
            QFile f(sqlIsql);
            f.open(QIODevice::WriteOnly);
            // The isql script connects to the company database, turns headings off and substitutes
            // the list id for %2 directly in the text.
            f.write(QStringLiteral("CONNECT '%1';\nSET HEADING OFF;\n"
                                   "select c.clave_articulo,a.nombre,\n"
                                   "    (select precio1\n"
                                   "     from precios_art(a.articulo_id, 'S', 12345, %2, 0, 0, 0)) as precio\n"
                                   "from articulos a\n"
                                   "  join claves_articulos c on c.articulo_id=a.articulo_id\n"
                                   "order by 1;\n")
                        .arg(erp.empresaBd())
                        .arg(lista)
                        .toUtf8());
        }
        // La consulta del generador, también con isql (separa el costo del servidor del nuestro)
        const QString sqlIsql2 = dir.path() + QStringLiteral("/consulta2.sql");
        {
            QFile f(sqlIsql2);
            f.open(QIODevice::WriteOnly);
            // isql has no parameter binding, so :precio is replaced by the list id as text.
            // Running the generator's own query in isql separates the server's cost from the
            // generator's processing.
            f.write((QStringLiteral("CONNECT '%1';\nSET HEADING OFF;\n").arg(erp.empresaBd()) +
                     GeneradorArt::ConsultaArt().replace(QStringLiteral(":precio"), QString::number(lista)) +
                     QStringLiteral(";\n"))
                        .toUtf8());
        }
        // isql reads its credentials from ISC_USER and ISC_PASSWORD in the child environment, so
        // they never appear among its arguments.
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("ISC_USER"), Entorno::usuario());
        entorno.insert(QStringLiteral("ISC_PASSWORD"), Entorno::clave());
        // Runs isql on the given script, or the simple one by default, writing to isql.txt. It
        // returns wall milliseconds, including process start. A non-zero exit only prints stderr,
        // and that run's time still counts.
        const auto isql = [&](const QString &guion = {}) -> double {
            QProcess p;
            p.setProcessEnvironment(entorno);
            QElapsedTimer r;
            r.start();
            p.start(QStringLiteral("isql-fb"), {QStringLiteral("-ch"), QStringLiteral("NONE"), QStringLiteral("-q"),
                                                 QStringLiteral("-i"), guion.isEmpty() ? sqlIsql : guion, QStringLiteral("-o"),
                                                 dir.path() + QStringLiteral("/isql.txt")});
            // A timeout of -1 waits as long as isql needs.
            p.waitForFinished(-1);
            if (p.exitCode() != 0)
                std::fprintf(stderr, "isql: %s\n", p.readAllStandardError().constData());
            return double(r.elapsed());
        };

        const QString ruta = dir.path() + QStringLiteral("/ART.TXT");
        // Peak resident memory read before the rounds. Any rise between this reading and the one
        // after includes the generator rounds and the variants query.
        const long memoriaAntes = MemoriaMaxima();
        double mejorArt = 1e30, mejorIsql = 1e30, mejorIsql2 = 1e30;
        int lineas = 0;
        // Rondas alternadas; la mejor de cada una (la máquina puede estar ocupada)
        for (int ronda = 0; ronda < 3; ++ronda) {
            QElapsedTimer r;
            r.start();
            // Creates a fresh generator each round on the shared transaction. Every round rewrites
            // the same ART.TXT, so only the last line count is kept.
            GeneradorArt g(c, t);
            lineas = g.genera(lista, ruta).lineas;
            // Commits after each round's generation.
            t.confirma();
            mejorArt = std::min(mejorArt, double(r.elapsed()));
            // The generator and both isql runs alternate inside each round, so a busy moment on
            // the machine affects all of them alike.
            mejorIsql = std::min(mejorIsql, isql());
            mejorIsql2 = std::min(mejorIsql2, isql(sqlIsql2));
        }
        std::printf("isql con la consulta del generador: %.0f ms\n", mejorIsql2);
        {
            QElapsedTimer r;
            r.start();
            // Counts the rows of the variants query by stepping through them, so the time covers
            // both execution and fetch.
            Consulta v(c, t);
            v.setSql(GeneradorArt::ConsultaVariantes());
            int variantes = 0;
            for (v.ejecuta(); !v.eof(); v.siguiente())
                ++variantes;
            std::printf("claves con variantes de mayúsculas: %d (%lld ms)\n", variantes, r.elapsed());
        }
        const long memoriaDespues = MemoriaMaxima();
        // isql.txt holds the output of the last isql call, which is the generator's query from
        // consulta2.sql.
        std::printf("%d renglones en ART.TXT (%lld bytes); isql: %lld bytes\n", lineas,
                    QFile(ruta).size(), QFile(dir.path() + QStringLiteral("/isql.txt")).size());
        std::printf("memoria máxima del proceso: %ld kB antes, %ld kB después de generar\n", memoriaAntes,
                    memoriaDespues);
        // A ratio above 1 means the generator is slower than isql running the simple query.
        std::printf("art.txt %d: %.0f ms, isql: %.0f ms, razón: %.2f\n", n, mejorArt, mejorIsql,
                    mejorArt / mejorIsql);
    } catch (const ErrorFb &e) {
        std::fprintf(stderr, "Error %lld: %s\n", e.codigo(), qPrintable(e.texto()));
        return 1;
    } catch (const ErrorColectora &e) {
        // Errors raised by the generator carry their own text and end the run with code 1.
        std::fprintf(stderr, "%s\n", qPrintable(e.texto()));
        return 1;
    }
    return 0;
}
