/*
 * Imports article lists into a label batch from a text file or from a spreadsheet. Both paths read
 * and check the whole source first. They then resolve article ids with batch lookups, and only
 * after that add rows to the batch. Whatever could not be loaded is turned into a short summary in
 * the report text, plus a tab-separated detail block for the clipboard. A progress callback can
 * cancel the add step; in that case the report only carries the cancel text. The four section and
 * line helpers at the top produce the report strings, and their leading and trailing CRLF pairs
 * are balanced by the callers.
 */
#include "labels/ImportaArchivos.h"

#include "common/Util.h"
#include "db/fbTexto.h"
#include "platform/LibroCalculo.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

#include <cmath>

namespace {

// Decodes a UTF-8 literal, so the accented Spanish messages in this file keep their characters.
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

const QString kCrLf = S("\r\n");
// Thirty-four dashes frame each section title in the detail block.
const QString kRaya = QString(34, QLatin1Char('-'));
// 64 shifted left by 20 is 67,108,864 bytes; shifting it back by 20 when building the message
// prints 64 as the MB limit.
constexpr qint64 kMaxTexto = 64LL << 20;

// Returns an empty string for an empty list, so callers can concatenate sections unconditionally.
// This section ends with CRLF, so a following section starts on its own line.
QString SeccionIgnorados(const QStringList &lineas)
{
    if (lineas.isEmpty())
        return {};
    return kRaya + kCrLf + S("Artículos ignorados por cero unidades:") + kCrLf + kRaya + kCrLf + lineas.join(QString()) +
           kCrLf;
}

// Unlike the other two sections, this one neither starts nor ends with CRLF, and its entries
// already end in CRLF.
QString SeccionNoEncontrados(const QStringList &lineas)
{
    if (lineas.isEmpty())
        return {};
    return kRaya + kCrLf + S("Artículos no encontrados: ") + kCrLf + kRaya + kCrLf + lineas.join(QString());
}

// Starts with CRLF so it is separated from a preceding section. When it is the first non-empty
// section, the callers strip that leading pair.
QString SeccionInvalidos(const QString &titulo, const QStringList &lineas)
{
    if (lineas.isEmpty())
        return {};
    return kCrLf + kRaya + kCrLf + titulo + kCrLf + kRaya + kCrLf + lineas.join(QString());
}

// One detail entry: key, name and number separated by tabs and ending in CRLF. Joining a list of
// entries with an empty separator therefore gives one entry per line.
QString Linea(const QString &clave, const QString &nombre, const QString &numero)
{
    return clave + QLatin1Char('\t') + nombre + QLatin1Char('\t') + numero + kCrLf;
}

// Picks the singular text for exactly one item; otherwise %1 is replaced by n. For example, n=3
// with the plural form gives "No se encontraron 3 artículos".
QString Cuenta(int n, const char *uno, const char *varios)
{
    return n == 1 ? S(uno) : S(varios).arg(n);
}

QString NoEsTexto()
{
    return S("El archivo no es de texto (parece un documento de Word u otro archivo binario). Guarde los "
             "artículos como texto (.txt), uno por línea con sus campos separados por comas, y vuelva a "
             "intentarlo.");
}

} // namespace

// Chooses the decoding from the leading bytes, decodes the body without the mark, then splits on
// line feeds.
QStringList LineasTexto(const QByteArray &bytes)
{
    QString texto;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder d(QStringDecoder::Utf8);
        texto = d(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        texto = d(bytes.mid(2));
        // Valid UTF-16 can still contain NUL characters, which here are taken as a sign of a
        // binary file.
        if (texto.contains(QChar(0)))
            throw ErrorEtiquetas(NoEsTexto());
    } else {
        // Without a mark, two fixed leading signatures or any zero byte anywhere reject the file
        // before any decoding is tried.
        if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") ||
            bytes.contains('\0'))
            throw ErrorEtiquetas(NoEsTexto());
        QStringDecoder d(QStringDecoder::Utf8);
        texto = d(bytes);
        // A decoder error means the bytes are not valid UTF-8, so the whole buffer is decoded
        // again as Windows-1252.
        if (d.hasError())
            texto = FbTexto::deCp1252(bytes); // sin marca y no es UTF-8: la página de Windows
    }
    // Splitting on LF and then removing one trailing CR per line accepts both CRLF and LF files.
    // For example, "a\r\nb\r\n" becomes ["a", "b"]. Only one final empty element is dropped, so
    // blank lines in the middle survive.
    QStringList lineas = texto.split(QLatin1Char('\n'));
    for (QString &l : lineas)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    if (!lineas.isEmpty() && lineas.last().isEmpty())
        lineas.removeLast();
    return lineas;
}

QStringList LeeArchivoTexto(const QString &ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        throw ErrorEtiquetas(S("No se pudo abrir \"%1\": %2").arg(QFileInfo(ruta).fileName(), f.errorString()));
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (f.size() > kMaxTexto)
        throw ErrorEtiquetas(S("El archivo pesa más de %1 MB, el límite del programa para archivos de texto.")
                                 .arg(kMaxTexto >> 20));
    return LineasTexto(f.readAll());
}

QString TextoImportacionCancelada()
{
    return S("Se canceló la importación; la lista de artículos quedó como estaba.");
}

// Parses comma-separated lines without touching the batch. Lines with no comma are skipped
// silently. Keys and names are kept untrimmed.
PartidasDeTexto LeePartidasTexto(const QStringList &lineas, bool sinRegistro)
{
    PartidasDeTexto r;
    int numero = 0;
    for (const QString &l : lineas) {
        // The counter advances for every line, skipped ones included, so an error names the real
        // line of the file.
        ++numero;
        const qsizetype c1 = l.indexOf(QLatin1Char(','));
        if (c1 < 0)
            continue;
        LoteEtiquetas::Partida p;
        p.clave = l.left(c1);
        const qsizetype c2 = l.indexOf(QLatin1Char(','), c1 + 1);
        if (!sinRegistro) {
            // La cantidad: tras la tercera coma, si no tras la segunda, si no tras la primera
            const qsizetype c3 = c2 < 0 ? -1 : l.indexOf(QLatin1Char(','), c2 + 1);
            // For "A1,Jabón,x,5" the quantity text is "5". For "A1,Jabón,5" it is also "5". For
            // "A1,Jabón" the name itself is what gets parsed.
            const qsizetype desde = c3 >= 0 ? c3 : (c2 >= 0 ? c2 : c1);
            p.nombre = c2 >= 0 ? l.mid(c1 + 1, c2 - c1 - 1) : l.mid(c1 + 1);
            // Whatever TextoEntero returns is forced into 1..9999, so zero or negative quantities
            // still yield one label.
            p.cantidad = int(std::clamp<qint64>(TextoEntero(l.mid(desde + 1)), 1, 9999));
        } else {
            // For "A1,Jabón,3,Pasillo 2": the name is "Jabón", the quantity is "3" (between the
            // second and the last comma) and extra is "Pasillo 2". With only two commas the
            // quantity text is empty, so the line throws below.
            const qsizetype ultima = l.lastIndexOf(QLatin1Char(','));
            p.nombre = c2 >= 0 ? l.mid(c1 + 1, c2 - c1 - 1) : l.mid(c1 + 1);
            const QString cantidad = c2 >= 0 && ultima > c2 ? l.mid(c2 + 1, ultima - c2 - 1) : QString();
            p.extra = ultima > c2 && c2 >= 0 ? l.mid(ultima + 1) : QString();
            bool ok = false;
            const qint64 n = cantidad.trimmed().toLongLong(&ok);
            // Any text that does not parse as an integer, including an empty one, aborts the whole
            // read with the line number.
            if (!ok)
                throw ErrorEtiquetas(S("Línea %1: \"%2\" no es un número entero válido.").arg(numero).arg(cantidad));
            p.cantidad = int(std::clamp<qint64>(n, 1, 9999));
            // Rows without a name go to the report with their trimmed quantity and are not added.
            if (EstaVacio(p.nombre)) {
                r.sinNombre << Linea(p.clave, QString(), cantidad.trimmed());
                continue;
            }
        }
        r.partidas.push_back(std::move(p));
    }
    return r;
}

// Replaces nothing until the whole file has been read and parsed. A file or format error therefore
// throws before the batch changes.
InformeCarga CargaTextoLote(LoteEtiquetas &lote, const QString &ruta, const AvanceImportacion &avance)
{
    const bool sinRegistro = lote.sinRegistro();
    PartidasDeTexto leidas = LeePartidasTexto(LeeArchivoTexto(ruta), sinRegistro);
    std::vector<LoteEtiquetas::Partida> &partidas = leidas.partidas;
    const QStringList &sinNombre = leidas.sinNombre;

    InformeCarga r;
    QStringList noEncontrados;
    if (sinRegistro) {
        // Unregistered rows are added directly with their names; there is no id lookup.
        r.importados = lote.AgregaNoRegistrados(partidas, true);
    } else {
        QStringList claves;
        for (const auto &p : partidas)
            claves << p.clave;
        // One lookup for all keys. A key that is absent from the result maps to 0 and is reported
        // as not found with its quantity.
        const QHash<QString, int> ids = lote.BuscaIdsPorClave(claves);
        std::vector<LoteEtiquetas::Partida> halladas;
        for (auto &p : partidas) {
            p.id = ids.value(p.clave, 0);
            if (p.id == 0)
                noEncontrados << Linea(p.clave, p.nombre, QString::number(p.cantidad));
            else
                halladas.push_back(p);
        }
        const auto alta = lote.AgregaPartidas(halladas, true, avance);
        // A cancelled add returns only the cancel text: no count and no detail.
        if (alta.cancelado) {
            r.cancelado = true;
            r.texto = TextoImportacionCancelada();
            return r;
        }
        r.importados = alta.agregados;
        // Ids that the add step reports as having no article are listed by id, with empty name and
        // quantity columns.
        for (int id : alta.sinArticulo)
            noEncontrados << Linea(QString::number(id), QString(), QString());
    }
    if (!noEncontrados.isEmpty() || !sinNombre.isEmpty()) {
        QStringList partes;
        if (!noEncontrados.isEmpty())
            partes << Cuenta(int(noEncontrados.size()), "No se encontró un artículo", "No se encontraron %1 artículos");
        if (!sinNombre.isEmpty())
            partes << Cuenta(int(sinNombre.size()), "Se ignoró un artículo sin nombre",
                             "Se ignoraron %1 artículos sin nombre");
        r.detalle = SeccionNoEncontrados(noEncontrados) +
                    SeccionInvalidos(S("Artículos sin nombre:"), sinNombre);
        // When only nameless rows exist, the detail starts with the CRLF of SeccionInvalidos; that
        // pair is removed.
        if (r.detalle.startsWith(kCrLf))
            r.detalle.remove(0, 2);
        r.texto = partes.join(kCrLf + kCrLf) + kCrLf + kCrLf + S("El detalle está en el portapapeles de Windows");
    }
    return r;
}

// Reads one spreadsheet, classifies every row from c.renglon to the last used row, then adds the
// accepted ones in one call. The report counts rows, ignored, not-found and non-integer entries.
InformeCarga CargaLibroLote(LoteEtiquetas &lote, const QString &ruta, const ColumnasLibro &c,
                            const AvanceImportacion &avance)
{
    const LibroCalculo libro = LibroCalculo::lee(ruta);
    const int ultimo = libro.ultimoRenglon();
    const bool sinRegistro = lote.sinRegistro();
    QLocale numeros = QLocale::c();
    // The C locale without group separators accepts "2.5". It rejects "2,5" and "1,000", which
    // then count as 0 units and land in the ignored list.
    numeros.setNumberOptions(QLocale::RejectGroupSeparator);

    struct Renglon
    {
        QString clave, nombre, numero;
        int cantidad;
    };
    std::vector<Renglon> renglones;
    std::vector<LoteEtiquetas::Partida> noRegistrados;
    QStringList ignorados, noEnteros;
    for (int r = c.renglon; r <= ultimo; ++r) {
        bool ok = false;
        double n = numeros.toDouble(libro.celda(r, c.unidades).trimmed(), &ok);
        // Unparsable, infinite or NaN units become 0, so they fall into the ignored branch.
        if (!ok || !std::isfinite(n))
            n = 0;
        const QString numero = TextoNumeroLibro(n);
        const QString clave = libro.celda(r, c.clave).trimmed();
        const QString nombre = libro.celda(r, c.nombre).trimmed();
        if (n <= 0) {
            ignorados << Linea(clave, nombre, numero);
            continue;
        }
        // Unidades con decimales: no se adivinan etiquetas, se listan
        if (n != std::floor(n)) {
            noEnteros << Linea(clave, nombre, numero);
            continue;
        }
        // Quantities above 9999 are capped. For example, 12000 units give 9999 labels.
        const int cantidad = int(std::min(n, 9999.0));
        if (sinRegistro) {
            LoteEtiquetas::Partida p;
            p.clave = clave;
            p.nombre = nombre;
            p.extra = c.localizacion > 0 ? libro.celda(r, c.localizacion).trimmed() : QString();
            p.cantidad = cantidad;
            // Without a registry a nameless row cannot be added, so it is listed with the
            // non-integer rows, matching that section's combined title.
            if (EstaVacio(nombre))
                noEnteros << Linea(clave, nombre, numero); // sin nombre no hay renglón
            else
                noRegistrados.push_back(std::move(p));
        } else {
            renglones.push_back({clave, nombre, numero, cantidad});
        }
    }

    InformeCarga inf;
    QStringList noEncontrados;
    QStringList sinNombre;
    if (sinRegistro) {
        inf.importados = lote.AgregaNoRegistrados(noRegistrados, false);
    } else {
        // Primero por nombre exacto; si no hay uno solo con ese nombre, por la clave
        QStringList nombres, claves;
        for (const Renglon &r : renglones)
            nombres << r.nombre;
        // Rows are matched by exact name first. Only rows whose name maps to zero ids, or to
        // several, are looked up again by key.
        const QHash<QString, QList<int>> porNombre = lote.BuscaIdsPorNombre(nombres);
        for (const Renglon &r : renglones)
            if (porNombre.value(r.nombre).size() != 1)
                claves << r.clave;
        const QHash<QString, int> porClave = lote.BuscaIdsPorClave(claves);
        std::vector<LoteEtiquetas::Partida> partidas;
        for (const Renglon &r : renglones) {
            const QList<int> ids = porNombre.value(r.nombre);
            LoteEtiquetas::Partida p;
            // If two articles share the name "Jabón", the name lookup returns two ids and the row
            // falls back to its key. An unknown key then gives 0 and the row is reported.
            p.id = ids.size() == 1 ? ids.first() : porClave.value(r.clave, 0);
            p.cantidad = r.cantidad;
            if (p.id == 0) {
                noEncontrados << Linea(r.clave, r.nombre, r.numero);
                continue;
            }
            partidas.push_back(p);
        }
        const auto alta = lote.AgregaPartidas(partidas, false, avance);
        if (alta.cancelado) {
            inf.cancelado = true;
            inf.texto = TextoImportacionCancelada();
            return inf;
        }
        // Cada renglón hallado cuenta, aunque sume a otro del mismo artículo
        inf.importados = int(partidas.size()) - int(alta.sinArticulo.size());
        for (int id : alta.sinArticulo)
            noEncontrados << Linea(QString::number(id), QString(), QString());
    }

    // Informe
    const int R = std::max(0, ultimo - c.renglon + 1);
    const QString renglonesTxt = R == 1 ? S("1 renglón") : S("%1 renglones").arg(R);
    const int n = inf.importados;
    QString t = n == 0   ? S("No se importaron artículos en ") + renglonesTxt
                : n == 1 ? S("Se importó un artículo de ") + renglonesTxt
                         : S("Se importaron %1 partidas de ").arg(n) + renglonesTxt;
    const int i = int(ignorados.size()), f = int(noEncontrados.size()), v = int(noEnteros.size());
    if (i > 0)
        t += kCrLf + kCrLf + Cuenta(i, "Se ignoró un artículo", "Se ignoraron %1 artículos");
    if (f > 0)
        t += kCrLf + kCrLf + Cuenta(f, "No se encontró un artículo", "No se encontraron %1 artículos");
    if (v > 0)
        t += kCrLf + kCrLf +
             (sinRegistro ? Cuenta(v, "Se ignoró un artículo sin nombre o con unidades no enteras",
                                   "Se ignoraron %1 artículos sin nombre o con unidades no enteras")
                          : Cuenta(v, "Se ignoró un artículo con unidades no enteras",
                                   "Se ignoraron %1 artículos con unidades no enteras"));
    if (i + f + v > 0) {
        inf.detalle = SeccionIgnorados(ignorados) + SeccionNoEncontrados(noEncontrados) +
                      SeccionInvalidos(sinRegistro ? S("Artículos sin nombre o con unidades no enteras:")
                                                   : S("Artículos con unidades no enteras:"),
                                       noEnteros);
        // If the only non-empty section is the non-integer one, its leading CRLF is stripped so
        // the clipboard text starts with the dash line.
        if (inf.detalle.startsWith(kCrLf))
            inf.detalle.remove(0, 2);
        t += kCrLf + kCrLf + S("El detalle está en el portapapeles de Windows");
    }
    inf.texto = t;
    return inf;
}
