/*
 * Builds the collector's article file, one "clave,nombre,precio" row per article with a Windows
 * line ending. The free helpers clean the name, classify the key and format the price, and
 * GeneradorArt::genera uses them while streaming one ordered query. Before that query it loads the
 * few upper-case keys that have case variants, so it can skip later rows whose key was already
 * written. Rows go to a QSaveFile that replaces the old file only at commit, and progress goes to
 * the optional log callback.
 */
#include "collectors/ArchivoArticulos.h"

#include "db/fbConsulta.h"
#include "db/fbTransaccion.h"
#include "db/fbTexto.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace {

// Reads the literals as UTF-8 so the accented messages decode correctly.
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Renglones con salto de Windows, también el último
constexpr char kFinRenglon[] = "\r\n";

// Mayúsculas como las hace la base con el juego NONE: sólo a-z
QByteArray MayusculasAscii(QByteArray clave)
{
    // Bytes outside a–z, including accented Windows-1252 letters, stay unchanged, so the key
    // matches the form in the variants set.
    for (char &c : clave)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return clave;
}

} // namespace

// Zero and negative prices both write "0". Otherwise, with four decimals, 12.5 gives "12.5000" and
// is cut to "12.5", while 7 gives "7.0000", then "7.", then "7".
QByteArray TextoPrecioArt(Moneda precio)
{
    if (precio.diezmilesimas() <= 0)
        return QByteArrayLiteral("0");
    QByteArray t = precio.texto(4).toLatin1();
    // Sin ceros de sobra a la derecha ni punto colgado
    while (t.endsWith('0'))
        t.chop(1);
    if (t.endsWith('.'))
        t.chop(1);
    return t;
}

// Commas and line breaks would split the row, so they are dropped rather than replaced: "TORNILLO,
// 1/4" becomes "TORNILLO 1/4".
QByteArray NombreArt(const QByteArray &nombre)
{
    QByteArray n;
    n.reserve(nombre.size());
    for (char c : nombre)
        if (c != ',' && c != '\r' && c != '\n')
            n.append(c);
    return n;
}

// Emptiness is checked first, so a missing key is counted in sinClave and not reported as invalid.
EstadoClaveArt RevisaClaveArt(const QByteArray &clave)
{
    if (clave.isEmpty())
        return EstadoClaveArt::Vacia;
    for (char c : clave)
        if (c == ',' || c == '\r' || c == '\n')
            return EstadoClaveArt::Invalida;
    return EstadoClaveArt::Valida;
}

// " 5 " gives 5, while blank text, "abc", "0" and "-3" all throw.
int ListaPreciosArt(const QString &ajuste)
{
    bool ok = false;
    const int id = ajuste.trimmed().toInt(&ok);
    if (!ok || id <= 0)
        throw ErrorColectora(S("No hay una lista de precios para la colectora: elija al menos una lista de precios "
                               "en la configuración (listaprecios1)."));
    return id;
}

GeneradorArt::GeneradorArt(Conexion &base, Transaccion &lectura) : m_base(base), m_lectura(lectura) {}

// The price list comes from the :precio parameter. "order by 1" sorts by key, and genera relies on
// that to find identical keys next to each other.
QString GeneradorArt::ConsultaArt()
{
    return S("select c.clave_articulo,a.nombre,\n"
             "    (select precio1\n"
             "     from precios_art(a.articulo_id, 'S', 12345, :precio, 0, 0, 0)) as precio\n"
             "from articulos a\n"
             "  join claves_articulos c on c.articulo_id=a.articulo_id\n"
             "order by 1");
}

QString GeneradorArt::ConsultaVariantes()
{
    // Claves escritas de más de una forma (sólo cambian mayúsculas): casi nunca hay. Sólo se
    // ordenan las que tienen minúsculas; la forma en mayúsculas se busca por el índice de la clave.
    return S("select distinct upper(l.clave_articulo) from claves_articulos l\n"
             "where l.clave_articulo <> upper(l.clave_articulo)\n"
             "  and exists (select 1 from claves_articulos m where m.clave_articulo = upper(l.clave_articulo))\n"
             "union\n"
             "select upper(clave_articulo) from claves_articulos\n"
             "where clave_articulo <> upper(clave_articulo)\n"
             "group by 1 having count(distinct clave_articulo) > 1");
}

ResultadoArt GeneradorArt::genera(int idPrecio, const QString &ruta)
{
    // Reuses the setting's validation: empty text never parses, so this throws the same message as
    // a missing listaprecios1.
    if (idPrecio <= 0)
        ListaPreciosArt(QString());
    ResultadoArt r;
    anota(S("Inicia"));

    // Creates the parent folder first, because the temporary file must be created in it.
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    // Se escribe a un temporal; el archivo anterior queda intacto si algo falla
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly))
        throw ErrorColectora(S("No fue posible crear el archivo ") + QDir::toNativeSeparators(ruta) + S(": ") +
                             archivo.errorString());

    // Las claves en orden llegan juntas cuando son idénticas; las que sólo difieren en mayúsculas
    // no, así que se recuerdan sólo esas (pocas): la memoria no crece con el catálogo
    QSet<QByteArray> variantes, escritas;
    {
        // The variants query runs and is closed before the main query opens, both on the same read
        // transaction.
        Consulta v(m_base, m_lectura);
        v.setSql(ConsultaVariantes());
        for (v.ejecuta(); !v.eof(); v.siguiente())
            variantes.insert(v.campo(0).bytes());
        v.cierra();
    }

    Consulta q(m_base, m_lectura);
    q.setSql(ConsultaArt());
    q.asigna(S("precio"), idPrecio);
    q.ejecuta();
    anota(QString());
    anota(S("Creando el archivo"));

    // anterior holds the last key seen, valid or invalid, so each run of repeated keys is written
    // or reported only once.
    QByteArray renglon, anterior;
    bool hayAnterior = false;
    int j = 0;
    for (; !q.eof(); q.siguiente()) {
        const QByteArray clave = q.campo(0).bytes();
        switch (RevisaClaveArt(clave)) {
        case EstadoClaveArt::Vacia:
            ++r.sinClave;
            continue;
        case EstadoClaveArt::Invalida:
            // An invalid key repeated on consecutive rows is listed once.
            if (!(hayAnterior && clave == anterior))
                r.clavesInvalidas << FbTexto::deCp1252(clave);
            anterior = clave;
            hayAnterior = true;
            continue;
        case EstadoClaveArt::Valida: break;
        }
        // j counts every valid row read, including duplicates that are skipped below, so the
        // progress figures are rows read and not rows written.
        ++j;
        if (j % 500 == 0)
            anota(S("  ") + QString::number(j));
        // Ya escrita: la misma clave justo antes, o una variante en mayúsculas
        if (hayAnterior && clave == anterior)
            continue;
        anterior = clave;
        hayAnterior = true;
        // Only keys whose upper-case form has variants are remembered. With "abc" and "ABC" both
        // present, whichever comes first in the query order is written and the other is skipped.
        if (!variantes.isEmpty()) {
            const QByteArray mayusculas = MayusculasAscii(clave);
            if (variantes.contains(mayusculas)) {
                if (escritas.contains(mayusculas))
                    continue;
                escritas.insert(mayusculas);
            }
        }
        const CampoFb precio = q.campo(2);
        renglon.clear();
        renglon += clave;
        renglon += ',';
        renglon += NombreArt(q.campo(1).bytes());
        renglon += ',';
        // A null price (the article has no price in that list) writes "0".
        renglon += precio.esNulo() ? QByteArrayLiteral("0") : TextoPrecioArt(precio.moneda());
        renglon += kFinRenglon;
        // On a short write the exception leaves the QSaveFile uncommitted, and the previous file
        // stays untouched.
        if (archivo.write(renglon) != renglon.size())
            throw ErrorColectora(S("No fue posible escribir el archivo ") + QDir::toNativeSeparators(ruta) + S(": ") +
                                 archivo.errorString());
        ++r.lineas;
    }
    q.cierra();

    anota(S("  Total ") + QString::number(r.lineas) + S(" artículos"));
    if (r.sinClave > 0) {
        anota(QString());
        anota(S("Se omitieron ") + QString::number(r.sinClave) + S(" porque no tienen clave"));
    }
    if (!r.clavesInvalidas.isEmpty()) {
        anota(QString());
        anota(S("Se omitieron ") + QString::number(r.clavesInvalidas.size()) +
              S(" claves con coma o salto de línea:"));
        for (const QString &c : r.clavesInvalidas) {
            QString visible = c;
            visible.replace(QLatin1Char('\r'), S("\\r")).replace(QLatin1Char('\n'), S("\\n"));
            anota(S("  ") + visible);
        }
    }
    // Commit puts the finished temporary file in place of ruta; until then readers still see the
    // old file.
    if (!archivo.commit())
        throw ErrorColectora(S("No fue posible guardar el archivo ") + QDir::toNativeSeparators(ruta) + S(": ") +
                             archivo.errorString());
    return r;
}
