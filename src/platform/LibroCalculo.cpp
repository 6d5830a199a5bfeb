/*
 * Reads the first sheet of a spreadsheet file into LibroCalculo as a grid of text cells. lee and
 * deBytes check the size against LimitesLibro and pick a reader from the first bytes: ZIP packages
 * go to LeeZip, which chooses the OpenDocument or the OOXML reader, and OLE files go to LeeXls.
 * Each reader turns every value into text (numbers in fixed notation, dates as dd/MM/yyyy,
 * booleans as VERDADERO/FALSO) and stores it with LibroCalculo::pon, which enforces the row,
 * column, length and cell-count limits. Damaged content goes to Danado, exceeded limits to Falla
 * and encrypted files to ConContrasena. The same LimitesLibro reference is passed down through
 * every reader.
 */
#include "platform/LibroCalculo.h"

#include "platform/LibroCalculoLectores.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

using namespace LibroLectores;

namespace {
// Day zero of the 1900 date system, so serial 1 is 31/12/1899 and serial 2 is 01/01/1900.
const QDate kBase1900(1899, 12, 30);
const QDate kBase1904(1904, 1, 1);
} // namespace

// Día serial (con fracción de día) como fecha corta dd/MM/yyyy, con hora si la tiene
QString LibroLectores::TextoFechaSerial(double v, bool base1904, bool soloHora)
{
    // Values outside roughly -1e6 to 3e6 days, or not finite, are shown as plain numbers so the
    // QDate arithmetic below is never asked for an absurd date.
    if (!std::isfinite(v) || v < -1e6 || v > 3e6)
        return TextoNumeroLibro(v); // no es una fecha que se pueda escribir: el número
    const double dia = std::floor(v);
    // The fractional day is rounded to whole seconds. Example: 1.5 gives dia 1 and segundos 43200,
    // so in the 1900 system the result is "31/12/1899 12:00:00".
    qint64 segundos = qint64(std::llround((v - dia) * 86400.0));
    qint64 dias = qint64(dia);
    // Rounding can produce a full 86400 seconds (for example 0.999999999). That carries into the
    // next day instead of wrapping the time to 00:00:00 on the same day.
    if (segundos >= 86400) {
        segundos -= 86400;
        ++dias;
    }
    const QTime hora = QTime(0, 0).addSecs(int(segundos));
    if (soloHora)
        return hora.toString(S("HH:mm:ss"));
    const QDate fecha = (base1904 ? kBase1904 : kBase1900).addDays(dias);
    if (segundos == 0)
        return fecha.toString(S("dd/MM/yyyy"));
    return fecha.toString(S("dd/MM/yyyy")) + QLatin1Char(' ') + hora.toString(S("HH:mm:ss"));
}

// Decides whether a number format shows a date or a time. The built-in ids 14–17 and 22 count as
// dates and 18–21 and 45–47 as time only. Any other id depends on its custom format code; with no
// code it is a number. soloHora is always written, first as false.
bool LibroLectores::EsFormatoFecha(int id, const QString &codigo, bool &soloHora)
{
    soloHora = false;
    if ((id >= 14 && id <= 17) || id == 22)
        return true;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) {
        soloHora = true;
        return true;
    }
    if (codigo.isEmpty())
        return false;
    // Fuera de comillas, escapes y corchetes: letras de fecha u hora
    bool fecha = false, hora = false;
    // Scans the format code and ignores quoted literals, the character after a backslash,
    // underscore or asterisk, and bracketed sections, so text such as "days" inside quotes is not
    // mistaken for a date. An unterminated quote or bracket ends the scan.
    for (qsizetype i = 0; i < codigo.size(); ++i) {
        const QChar c = codigo[i].toLower();
        if (c == QLatin1Char('"')) {
            i = codigo.indexOf(QLatin1Char('"'), i + 1);
            if (i < 0)
                break;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // Skips the character that follows the escape, padding or fill marker, so that
            // character is never tested as a date or time letter.
            ++i;
        } else if (c == QLatin1Char('[')) {
            i = codigo.indexOf(QLatin1Char(']'), i + 1);
            if (i < 0)
                break;
        } else if (c == QLatin1Char(';')) {
            // Only the first section (before ';') is examined. For "0;dd" the scan stops at ';',
            // so the code counts as a number.
            break; // sólo la sección de los positivos
        } else if (c == QLatin1Char('d') || c == QLatin1Char('y')) {
            fecha = true;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
            hora = true;
        }
    }
    if (codigo.compare(S("General"), Qt::CaseInsensitive) == 0)
        return false;
    // 'm' is ambiguous between month and minute and is never counted. A code with only 'h' or 's'
    // is time-only. Example: "hh:mm" gives hora true and fecha false, so the value is treated as a
    // time.
    soloHora = hora && !fecha;
    return fecha || hora;
}

namespace {

// Bytes to megabytes rounded up, for messages: 0 gives "0", 1 byte gives "1", and 1048577 bytes
// gives "2".
QString Megas(qint64 bytes)
{
    return QString::number((bytes + (1 << 20) - 1) >> 20);
}

double NumeroXml(QStringView t)
{
    bool ok = false;
    // Uses the C locale, so the decimal separator is always '.' whatever the system language, and
    // the text is trimmed first. Unparsable text is reported as damage, quoting at most 40
    // characters.
    const double v = QLocale::c().toDouble(t.trimmed(), &ok);
    if (!ok)
        Danado(S("el valor \"%1\" no es un número.").arg(t.left(40).toString()));
    // Text that parses but gives infinity or NaN is reported through Falla instead of Danado, with
    // its own message.
    if (!std::isfinite(v))
        Falla(S("El libro tiene un número no válido (infinito o indefinido): \"%1\".").arg(t.left(40).toString()));
    return v;
}

// ---------------------------------------------------------------- ZIP

class Zip
{
public:
    // Opens the device for unzipping at construction. The device and the LimitesLibro must outlive
    // this object, because both are held by reference or pointer.
    Zip(QIODevice &dispositivo, const LimitesLibro &l) : m_zip(&dispositivo), m_limites(l)
    {
        if (!m_zip.open(QuaZip::mdUnzip))
            Danado(S("no se pudo abrir como archivo comprimido (código %1).").arg(m_zip.getZipError()));
    }
    // Besides answering whether an entry exists (name matched case-insensitively), a successful
    // call makes that entry the current file, and parte relies on this to open it.
    bool tiene(const QString &nombre) { return m_zip.setCurrentFile(nombre, QuaZip::csInsensitive); }
    int entradas() { return m_zip.getEntriesCount(); }
    // Contenido de una parte; vacío (sin error) si no existe y no es obligatoria
    QByteArray parte(const QString &nombre, bool obligatoria)
    {
        if (!tiene(nombre)) {
            if (obligatoria)
                Danado(S("falta la parte \"%1\".").arg(nombre));
            return {};
        }
        // Opens the entry selected by the tiene call above; it has to come after that call.
        QuaZipFile f(&m_zip);
        if (!f.open(QIODevice::ReadOnly))
            Danado(S("no se pudo leer la parte \"%1\" (código %2).").arg(nombre).arg(f.getZipError()));
        QByteArray r;
        // Pre-allocates the uncompressed size declared in the archive, capped at the part limit,
        // so a false huge size cannot force a huge allocation.
        r.reserve(qsizetype(std::clamp<qint64>(f.usize(), 0, m_limites.bytesParte)));
        char buf[65536];
        for (;;) {
            const qint64 n = f.read(buf, sizeof buf);
            if (n < 0)
                Danado(S("no se pudo descomprimir la parte \"%1\".").arg(nombre));
            if (n == 0)
                break;
            // The limit is checked before each append, so memory never grows past bytesParte even
            // if the declared size lies.
            if (r.size() + n > m_limites.bytesParte)
                Falla(S("La parte \"%1\" del libro pasa de %2 MB sin comprimir, el límite del programa.")
                          .arg(nombre, Megas(m_limites.bytesParte)));
            r.append(buf, qsizetype(n));
        }
        f.close();
        // Errors found only when the entry is closed, such as a bad checksum, are checked here
        // after the whole part has been read.
        if (f.getZipError() != 0)
            Danado(S("la parte \"%1\" está corrupta (código %2).").arg(nombre).arg(f.getZipError()));
        return r;
    }

private:
    QuaZip m_zip;
    const LimitesLibro &m_limites;
};

// Call after the reader loop finishes; a malformed document is reported with the line number and
// Qt's error text.
void RevisaXml(const QXmlStreamReader &x, const QString &parte)
{
    if (x.hasError())
        Danado(S("la parte \"%1\" no es XML válido (renglón %2: %3).")
                   .arg(parte)
                   .arg(x.lineNumber())
                   .arg(x.errorString()));
}

// Compares by local name only, so "r:id" is found by asking for "id". An absent attribute gives a
// null QString, which LeeXlsx checks with isNull.
QString Atributo(const QXmlStreamAttributes &atributos, QStringView nombre)
{
    for (const QXmlStreamAttribute &a : atributos)
        if (a.name() == nombre)
            return a.value().toString();
    return {};
}

QString Atributo(const QXmlStreamReader &x, QStringView nombre)
{
    return Atributo(x.attributes(), nombre);
}

// ---------------------------------------------------------------- .xlsx

// Ruta de un destino de relación, relativo a la carpeta de la parte origen
QString ResuelveRuta(const QString &carpeta, QString destino)
{
    // A leading '/' makes the target relative to the package root; the slash is removed because
    // entry names in the ZIP do not start with one.
    if (destino.startsWith(QLatin1Char('/')))
        return destino.mid(1);
    QStringList partes = carpeta.isEmpty() ? QStringList() : carpeta.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : destino.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // ".." drops the last folder, or nothing at the root. Example: folder "xl" and target
        // "../media/a.png" give "media/a.png"; target "worksheets/sheet1.xml" gives
        // "xl/worksheets/sheet1.xml".
        if (p == QLatin1String(".."))
            partes.isEmpty() ? void() : partes.removeLast();
        else if (p != QLatin1String("."))
            partes << p;
    }
    return partes.join(QLatin1Char('/'));
}

struct Relacion
{
    QString tipo, destino;
};

// Maps each relationship Id to its type and target. A missing part gives an empty hash, and a
// repeated Id keeps the last one read.
QHash<QString, Relacion> LeeRelaciones(const QByteArray &xml, const QString &parte)
{
    QHash<QString, Relacion> r;
    if (xml.isEmpty())
        return r;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        // Relationship elements anywhere in the document are collected; nesting is not checked.
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("Relationship"))
            r.insert(Atributo(x, u"Id"), {Atributo(x, u"Type"), Atributo(x, u"Target")});
    }
    RevisaXml(x, parte);
    return r;
}

// Estilo de celda (índice en cellXfs) -> 0 número, 1 fecha, 2 hora
std::vector<char> LeeEstilos(const QByteArray &xml)
{
    std::vector<char> r;
    if (xml.isEmpty())
        return r;
    // Custom format codes by id, collected from numFmt elements met earlier in the document so
    // that later xf entries can look them up.
    QHash<int, QString> formatos;
    QXmlStreamReader x(xml);
    bool enXfs = false;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (x.name() == QLatin1String("numFmt")) {
                formatos.insert(Atributo(x, u"numFmtId").toInt(), Atributo(x, u"formatCode"));
            } else if (x.name() == QLatin1String("cellXfs")) {
                enXfs = true;
            } else if (enXfs && x.name() == QLatin1String("xf")) {
                // Only xf elements inside cellXfs are counted. The position of each one in the
                // vector is the style index that cells cite in their "s" attribute.
                const int id = Atributo(x, u"numFmtId").toInt();
                bool soloHora = false;
                const bool f = EsFormatoFecha(id, formatos.value(id), soloHora);
                r.push_back(f ? (soloHora ? 2 : 1) : 0);
                if (r.size() > 1'000'000)
                    Danado(S("demasiados estilos de celda."));
            }
        } else if (t == QXmlStreamReader::EndElement && x.name() == QLatin1String("cellXfs")) {
            enXfs = false;
        }
    }
    RevisaXml(x, S("estilos"));
    return r;
}

// Texto de un <si> o <is>: todos sus <t>, sin las guías fonéticas <rPh>
QString TextoRico(QXmlStreamReader &x, const LimitesLibro &l)
{
    QString r;
    // The end tag to stop at is the name of the element the reader is on (si or is), so the caller
    // must call this right after reading that start element.
    const QString fin = x.name().toString();
    // Nesting depth of rPh elements; text inside them is left out of the result.
    int fonetica = 0;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (x.name() == QLatin1String("rPh"))
                ++fonetica;
            else if (x.name() == QLatin1String("t") && fonetica == 0) {
                // Reads the whole t element, including text of any child elements, and checks the
                // running total against the cell length limit.
                r += x.readElementText(QXmlStreamReader::IncludeChildElements);
                if (r.size() > l.largoCelda)
                    Falla(S("El libro tiene un texto de más de %1 caracteres, el límite del programa.")
                              .arg(l.largoCelda));
            }
        } else if (t == QXmlStreamReader::EndElement) {
            if (x.name() == QLatin1String("rPh"))
                --fonetica;
            else if (x.name() == fin)
                break;
        }
    }
    return r;
}

std::vector<QString> LeeCadenas(const QByteArray &xml, const LimitesLibro &l)
{
    std::vector<QString> r;
    if (xml.isEmpty())
        return r;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("si")) {
            r.push_back(TextoRico(x, l));
            // The shared-string count is capped by the cell limit, since each string could fill at
            // least one cell.
            if (qint64(r.size()) > l.celdas)
                Falla(S("El libro tiene más de %1 textos, el límite del programa.").arg(l.celdas));
        }
    }
    RevisaXml(x, S("cadenas compartidas"));
    return r;
}

// "BC12" -> columna 55, renglón 12; false si no es una referencia
bool Referencia(QStringView ref, qint64 &renglon, qint64 &columna)
{
    // Letters are read as a base-26 number with A=1. Example: "BC12" gives B=2 and C=3, so 2*26+3
    // = 55, and renglon 12. Only ASCII letters and digits are accepted.
    qsizetype i = 0;
    qint64 c = 0, f = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (c > 1'000'000)
            return false;
        ++i;
    }
    // Rejects a reference with no letters ("12") or with no digits after them ("BC").
    if (i == 0 || i == ref.size())
        return false;
    for (; i < ref.size(); ++i) {
        if (!ref[i].isDigit() || ref[i].unicode() >= 128)
            return false;
        f = f * 10 + (ref[i].unicode() - '0');
        if (f > 100'000'000)
            return false;
    }
    renglon = f;
    columna = c;
    // Row 0 is rejected, although the outputs have already been written by then.
    return f > 0;
}

void LeeXlsx(Zip &zip, LibroCalculo &libro, const LimitesLibro &l)
{
    // Libro: por la relación del paquete, o donde siempre está
    QString rutaLibro = S("xl/workbook.xml");
    // The workbook path comes from the package relationship of type officeDocument; without one
    // the usual path is kept.
    for (const Relacion &r : LeeRelaciones(zip.parte(S("_rels/.rels"), false), S("_rels/.rels")))
        if (r.tipo.endsWith(QLatin1String("/officeDocument")))
            rutaLibro = ResuelveRuta(QString(), r.destino);
    const QString carpeta = rutaLibro.contains(QLatin1Char('/')) ? rutaLibro.section(QLatin1Char('/'), 0, -2) : QString();
    // The workbook's relationships sit in a _rels folder next to it: "xl/workbook.xml" gives
    // "xl/_rels/workbook.xml.rels".
    const QString rutaRels = (carpeta.isEmpty() ? QString() : carpeta + QLatin1Char('/')) + S("_rels/") +
                             rutaLibro.section(QLatin1Char('/'), -1) + S(".rels");
    const auto rels = LeeRelaciones(zip.parte(rutaRels, false), rutaRels);

    // Primera hoja de trabajo y base de fechas
    bool base1904 = false;
    QString idHoja;
    {
        QXmlStreamReader x(zip.parte(rutaLibro, true));
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == QLatin1String("workbookPr")) {
                const QString v = Atributo(x, u"date1904");
                base1904 = v == QLatin1String("1") || v.compare(S("true"), Qt::CaseInsensitive) == 0;
            } else if (x.name() == QLatin1String("sheet") && idHoja.isNull()) {
                // Only the first sheet element is used. A sheet without an id gets an empty but
                // non-null string, so later sheets do not replace it; no relationship then
                // matches, and the sheet1.xml default is used.
                idHoja = Atributo(x, u"id");
                if (idHoja.isNull())
                    idHoja = S("");
            }
        }
        RevisaXml(x, rutaLibro);
    }
    QString rutaHoja, rutaCadenas, rutaEstilos;
    for (auto i = rels.cbegin(); i != rels.cend(); ++i) {
        const QString destino = ResuelveRuta(carpeta, i.value().destino);
        // Relationship targets are resolved against the workbook folder. The sheet is matched by
        // Id, and the strings and styles parts by the end of their type URI.
        if (i.key() == idHoja)
            rutaHoja = destino;
        if (i.value().tipo.endsWith(QLatin1String("/sharedStrings")))
            rutaCadenas = destino;
        if (i.value().tipo.endsWith(QLatin1String("/styles")))
            rutaEstilos = destino;
    }
    // Missing relationships fall back to the usual part paths. Strings and styles are optional,
    // but the sheet part is mandatory below.
    if (rutaHoja.isEmpty())
        rutaHoja = S("xl/worksheets/sheet1.xml");
    if (rutaCadenas.isEmpty())
        rutaCadenas = S("xl/sharedStrings.xml");
    if (rutaEstilos.isEmpty())
        rutaEstilos = S("xl/styles.xml");

    const std::vector<QString> cadenas = LeeCadenas(zip.parte(rutaCadenas, false), l);
    const std::vector<char> estilos = LeeEstilos(zip.parte(rutaEstilos, false));

    // Shared strings and styles are read in full before the sheet, because every cell may refer to
    // them.
    QXmlStreamReader x(zip.parte(rutaHoja, true));
    qint64 renglon = 0, columna = 0;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == QLatin1String("row")) {
            bool ok = false;
            const qint64 r = Atributo(x, u"r").toLongLong(&ok);
            // A row without a valid r attribute takes the next row number. Each row resets the
            // column, so cells without a reference start at column 1.
            renglon = ok && r > 0 ? r : renglon + 1;
            columna = 0;
            continue;
        }
        if (x.name() != QLatin1String("c"))
            continue;
        const QXmlStreamAttributes atributos = x.attributes();
        const QString ref = Atributo(atributos, u"r");
        qint64 rr = 0, cc = 0;
        // A cell reference sets the position directly. A reference that cannot be parsed is
        // reported as damage. A cell without a reference goes one column to the right of the
        // previous cell, and into row 1 if no row has been seen.
        if (!ref.isEmpty() && Referencia(ref, rr, cc)) {
            renglon = rr;
            columna = cc;
        } else if (!ref.isEmpty()) {
            Danado(S("la referencia de celda \"%1\" no es válida.").arg(ref.left(20)));
        } else {
            ++columna;
            if (renglon == 0)
                renglon = 1;
        }
        const QString tipo = Atributo(atributos, u"t");
        const int estilo = Atributo(atributos, u"s").toInt();
        QString v;
        bool hayV = false, hayIs = false;
        QString inl;
        while (!x.atEnd()) {
            const auto u = x.readNext();
            if (u == QXmlStreamReader::StartElement) {
                if (x.name() == QLatin1String("v")) {
                    v = x.readElementText();
                    hayV = true;
                } else if (x.name() == QLatin1String("is")) {
                    inl = TextoRico(x, l);
                    hayIs = true;
                } else {
                    x.skipCurrentElement(); // fórmula y demás
                }
            } else if (u == QXmlStreamReader::EndElement && x.name() == QLatin1String("c")) {
                break;
            }
        }
        QString texto;
        // Shared-string cells hold an index into cadenas; an index that is not a number or is out
        // of range is reported as damage, and a cell without v is skipped.
        if (tipo == QLatin1String("s")) {
            if (!hayV)
                continue;
            bool ok = false;
            const qint64 i = v.trimmed().toLongLong(&ok);
            if (!ok || i < 0 || i >= qint64(cadenas.size()))
                Danado(S("la celda %1 apunta a un texto que no existe.").arg(ref.left(20)));
            texto = cadenas[size_t(i)];
        } else if (tipo == QLatin1String("inlineStr")) {
            // Inline strings normally carry their text in is; v is used only when is is absent.
            // Formula strings ("str") and errors ("e") keep the text of v as it is.
            texto = hayIs ? inl : v;
        } else if (tipo == QLatin1String("str") || tipo == QLatin1String("e")) {
            texto = v;
        } else if (tipo == QLatin1String("b")) {
            if (!hayV)
                continue;
            // Only "1" is true; any other value, including "true", becomes FALSO.
            texto = v.trimmed() == QLatin1String("1") ? S("VERDADERO") : S("FALSO");
        } else if (tipo == QLatin1String("d")) {
            const QDateTime dt = QDateTime::fromString(v.trimmed(), Qt::ISODate);
            // ISO dates are written as dd/MM/yyyy, with the time only when it is not midnight.
            // Text that does not parse is kept unchanged.
            texto = !dt.isValid()                ? v
                    : dt.time() == QTime(0, 0)   ? dt.date().toString(S("dd/MM/yyyy"))
                                                 : dt.toString(S("dd/MM/yyyy HH:mm:ss"));
        } else {
            // Any other type, or no type, is numeric. Cells without a value, or with blank text,
            // are skipped instead of becoming "0".
            if (!hayV || v.trimmed().isEmpty())
                continue;
            const double n = NumeroXml(v);
            // A style index missing from the styles table, or a negative one, counts as a plain
            // number. Class 1 gives date text and class 2 time text, in the workbook's date
            // system.
            const char clase = estilo >= 0 && size_t(estilo) < estilos.size() ? estilos[size_t(estilo)] : 0;
            texto = clase == 0 ? TextoNumeroLibro(n) : TextoFechaSerial(n, base1904, clase == 2);
        }
        // Empty text, such as an empty inline string, is dropped inside pon.
        libro.pon(renglon, columna, texto, l);
    }
    RevisaXml(x, rutaHoja);
}

// ---------------------------------------------------------------- .ods

// Texto de una celda: sus párrafos unidos con salto de línea
QString TextoCeldaOds(QXmlStreamReader &x, const LimitesLibro &l)
{
    QString r;
    int parrafos = 0;
    // profundidad 0 means between paragraphs, directly inside the cell. Deeper values count the
    // open elements inside the current p or h.
    int profundidad = 0; // dentro de un párrafo
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            const auto n = x.name();
            // At cell level only p and h become text, each later one starting on a new line, so
            // paragraphs "a" and "b" give "a\nb". Other children, such as annotations, are skipped
            // whole.
            if (profundidad == 0) {
                if (n == QLatin1String("p") || n == QLatin1String("h")) {
                    if (parrafos++ > 0)
                        r += QLatin1Char('\n');
                    profundidad = 1;
                } else {
                    x.skipCurrentElement(); // anotaciones, tablas anidadas, dibujos
                }
                continue;
            }
            if (n == QLatin1String("s")) {
                bool ok = false;
                int c = Atributo(x, u"c").toInt(&ok);
                // text:s stands for c spaces, clamped to the range from 1 to the cell length
                // limit. A missing or invalid c gives one space.
                c = ok ? qBound(1, c, l.largoCelda) : 1;
                r += QString(c, QLatin1Char(' '));
                x.skipCurrentElement();
            } else if (n == QLatin1String("tab")) {
                r += QLatin1Char('\t');
                x.skipCurrentElement();
            } else if (n == QLatin1String("line-break")) {
                r += QLatin1Char('\n');
                x.skipCurrentElement();
            } else if (n == QLatin1String("annotation") || n == QLatin1String("note")) {
                x.skipCurrentElement();
            } else {
                ++profundidad;
            }
        } else if (t == QXmlStreamReader::Characters) {
            // Only text inside paragraphs is kept; whitespace directly inside the cell element is
            // ignored.
            if (profundidad > 0)
                r += x.text();
        } else if (t == QXmlStreamReader::EndElement) {
            // An end tag at paragraph depth 0 can only be the cell's own end, because other
            // elements at that level are skipped whole.
            if (profundidad == 0)
                break; // fin de la celda
            --profundidad;
        }
        // Checked after every token, so a long run of text or a large text:s is stopped as soon as
        // it passes the limit.
        if (r.size() > l.largoCelda)
            Falla(S("El libro tiene un texto de más de %1 caracteres, el límite del programa.").arg(l.largoCelda));
    }
    return r;
}

// Turns an ISO 8601 duration into HH:mm:ss: "PT10H30M00S" gives "10:30:00". The first two
// characters are dropped, seconds are cut to whole seconds (5.7 gives 05), and hours are not
// wrapped at 24.
QString TiempoOds(const QString &v)
{
    // PT10H30M00S
    int h = 0, m = 0;
    double s = 0;
    QString num;
    for (QChar c : v.mid(2)) {
        if (c.isDigit() || c == QLatin1Char('.')) {
            num += c;
        } else {
            if (c == QLatin1Char('H'))
                h = num.toInt();
            else if (c == QLatin1Char('M'))
                m = num.toInt();
            else if (c == QLatin1Char('S'))
                s = num.toDouble();
            num.clear();
        }
    }
    return S("%1:%2:%3").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(int(s), 2, 10, QLatin1Char('0'));
}

void LeeOds(Zip &zip, LibroCalculo &libro, const LimitesLibro &l)
{
    // A manifest entry with encryption-data marks a password-protected document; this is checked
    // before content.xml is read.
    if (zip.parte(S("META-INF/manifest.xml"), false).contains("encryption-data"))
        ConContrasena();
    QXmlStreamReader x(zip.parte(S("content.xml"), true));
    int tablas = 0;
    qint64 renglon = 0;
    bool enPrimera = false;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        // Reading stops at the end of the first table, so later sheets are never read.
        if (t == QXmlStreamReader::EndElement && enPrimera && x.name() == QLatin1String("table"))
            break;
        if (t != QXmlStreamReader::StartElement)
            continue;
        // Only table elements in a namespace ending with ":table:1.0" count as sheets, so other
        // elements named table are not taken for one.
        if (x.name() == QLatin1String("table") && x.namespaceUri().endsWith(QLatin1String(":table:1.0"))) {
            if (tablas++ == 0)
                enPrimera = true;
            continue;
        }
        if (!enPrimera || x.name() != QLatin1String("table-row"))
            continue;
        bool ok = false;
        // number-rows-repeated defaults to 1 when it is missing, invalid or below 1.
        qint64 repiteR = Atributo(x, u"number-rows-repeated").toLongLong(&ok);
        if (!ok || repiteR < 1)
            repiteR = 1;
        // Celdas del renglón
        struct Celda
        {
            qint64 columna, repite;
            QString texto;
        };
        std::vector<Celda> celdas;
        qint64 columna = 1;
        while (!x.atEnd()) {
            const auto u = x.readNext();
            if (u == QXmlStreamReader::EndElement && x.name() == QLatin1String("table-row"))
                break;
            if (u != QXmlStreamReader::StartElement)
                continue;
            // Covered cells (hidden by a merge) still take up columns. Other children of the row
            // are skipped whole.
            if (x.name() != QLatin1String("table-cell") && x.name() != QLatin1String("covered-table-cell")) {
                x.skipCurrentElement();
                continue;
            }
            // Repeated cells are stored once with their repeat count. Empty ones only move the
            // column forward, so a long run of blank columns costs nothing.
            qint64 repiteC = Atributo(x, u"number-columns-repeated").toLongLong(&ok);
            if (!ok || repiteC < 1)
                repiteC = 1;
            const QString tipo = Atributo(x, u"value-type");
            QString texto;
            if (tipo == QLatin1String("float") || tipo == QLatin1String("percentage") ||
                tipo == QLatin1String("currency")) {
                texto = TextoNumeroLibro(NumeroXml(Atributo(x, u"value")));
                x.skipCurrentElement();
            } else if (tipo == QLatin1String("date")) {
                const QString v = Atributo(x, u"date-value");
                const QDateTime dt = QDateTime::fromString(v, Qt::ISODate);
                const QDate d = QDate::fromString(v.left(10), Qt::ISODate);
                texto = dt.isValid() && dt.time() != QTime(0, 0) ? dt.toString(S("dd/MM/yyyy HH:mm:ss"))
                        : d.isValid()                             ? d.toString(S("dd/MM/yyyy"))
                                                                  : v;
                x.skipCurrentElement();
            } else if (tipo == QLatin1String("time")) {
                texto = TiempoOds(Atributo(x, u"time-value"));
                x.skipCurrentElement();
            } else if (tipo == QLatin1String("boolean")) {
                texto = Atributo(x, u"boolean-value") == QLatin1String("true") ? S("VERDADERO") : S("FALSO");
                x.skipCurrentElement();
            } else {
                // For text cells an office:string-value attribute, when present and not empty,
                // replaces the paragraph text. The paragraphs are read anyway so that the reader
                // ends at the end of the cell.
                const QString valor = Atributo(x, u"string-value");
                texto = TextoCeldaOds(x, l);
                if (!valor.isEmpty())
                    texto = valor;
            }
            if (!texto.isEmpty())
                celdas.push_back({columna, repiteC, texto});
            columna += repiteC;
            if (columna > 1'000'000'000)
                Danado(S("un renglón con demasiadas columnas."));
        }
        // Each repetition of a row writes its stored cells again. A row with no cells moves
        // renglon past all its repeats at once, so a blank row repeated a million times costs
        // nothing.
        for (qint64 k = 0; k < repiteR; ++k) {
            ++renglon;
            if (celdas.empty()) {
                renglon += repiteR - 1 - k;
                break;
            }
            for (const Celda &c : celdas)
                for (qint64 j = 0; j < c.repite; ++j)
                    libro.pon(renglon, c.columna + j, c.texto, l);
        }
        if (renglon > 1'000'000'000)
            Danado(S("demasiados renglones."));
    }
    RevisaXml(x, S("content.xml"));
    if (tablas == 0)
        Danado(S("el libro no tiene hojas."));
}

enum class Clase { Zip, Ole, Otro };

// Tells the format from the first bytes: a ZIP local-file signature or the OLE compound-file
// signature; anything else is Otro.
Clase ClaseArchivo(const QByteArray &cabeza)
{
    if (cabeza.startsWith(QByteArray("PK\x03\x04", 4)))
        return Clase::Zip;
    if (cabeza.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return Clase::Ole;
    return Clase::Otro;
}

// Un paquete OOXML cifrado es un archivo OLE con el flujo "EncryptedPackage"
bool EsOoxmlCifrado(const QByteArray &bytes)
{
    // Searched for anywhere in the whole file, since the OLE directory is not parsed here.
    static const QByteArray marca = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    return bytes.contains(marca);
}

void LeeZip(QIODevice &d, LibroCalculo &libro, const LimitesLibro &l)
{
    Zip zip(d, l);
    // The entry count is checked before any part is opened. A package with content.xml and no
    // [Content_Types].xml is read as OpenDocument; anything else is read as OOXML.
    if (zip.entradas() > 100000)
        Danado(S("demasiadas partes en el archivo comprimido."));
    // OpenDocument: content.xml y sin [Content_Types].xml
    if (!zip.tiene(S("[Content_Types].xml")) && zip.tiene(S("content.xml")))
        LeeOds(zip, libro, l);
    else
        LeeXlsx(zip, libro, l);
}

} // namespace

QString TextoNumeroLibro(double v)
{
    if (!std::isfinite(v))
        Falla(S("El libro tiene un número no válido (infinito o indefinido)."));
    // Zero, including negative zero, is always written as "0".
    if (v == 0)
        return S("0");
    char buf[400];
    // 400 characters is more than the longest fixed-notation double needs. If the output does not
    // fit, the error code is set and reported.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc())
        Falla(S("El libro tiene un número que no se puede escribir."));
    return QString::fromLatin1(buf, qsizetype(r.ptr - buf));
}

void LibroCalculo::pon(qint64 renglon, qint64 columna, const QString &valor, const LimitesLibro &l)
{
    // Empty values are never stored or counted, so readers can pass them without checking.
    if (valor.isEmpty())
        return;
    if (renglon < 1 || columna < 1)
        Danado(S("una celda fuera de la hoja."));
    if (renglon > l.renglones)
        Falla(S("El libro tiene datos más allá del renglón %1, el máximo de renglones que lee el programa.")
                  .arg(l.renglones));
    if (columna > l.columnas)
        Falla(S("El libro tiene datos más allá de la columna %1, el máximo de columnas que lee el programa.")
                  .arg(l.columnas));
    if (valor.size() > l.largoCelda)
        Falla(S("El libro tiene un texto de más de %1 caracteres, el límite del programa.").arg(l.largoCelda));
    // Each stored non-empty value counts, even one that overwrites a cell already set.
    if (++m_celdas > l.celdas)
        Falla(S("El libro tiene más de %1 celdas con datos, el límite del programa.").arg(l.celdas));
    // Rows are created on demand, so unused rows before the highest one stay as empty lists.
    if (size_t(renglon) > m_filas.size())
        m_filas.resize(size_t(renglon));
    QStringList &f = m_filas[size_t(renglon - 1)];
    // A row is padded with empty strings up to the column being set, so within a row the list
    // index is always the column minus 1.
    if (f.size() < columna) {
        f.reserve(qsizetype(columna));
        while (f.size() < columna)
            f.append(QString());
    }
    f[qsizetype(columna - 1)] = valor;
    // The widest column set in any row, kept for callers because rows can have different lengths.
    m_columnas = std::max(m_columnas, int(columna));
}

QString LibroCalculo::celda(int renglon, int columna) const
{
    if (renglon < 1 || columna < 1 || size_t(renglon) > m_filas.size())
        return {};
    // Positions outside the stored grid, or past the end of a shorter row, give an empty string.
    return m_filas[size_t(renglon - 1)].value(columna - 1);
}

const QStringList &LibroCalculo::renglon(int renglon) const
{
    // A reference to a shared empty list is returned for rows that do not exist, so the result
    // never refers to a temporary.
    static const QStringList vacio;
    if (renglon < 1 || size_t(renglon) > m_filas.size())
        return vacio;
    return m_filas[size_t(renglon - 1)];
}

LibroCalculo LibroCalculo::lee(const QString &ruta, const LimitesLibro &l)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        Falla(S("No se pudo abrir el archivo \"%1\": %2").arg(QFileInfo(ruta).fileName(), f.errorString()));
    if (f.size() > l.bytesArchivo)
        Falla(S("El archivo pesa %1 MB; el programa lee libros de hasta %2 MB.")
                  .arg(Megas(f.size()), Megas(l.bytesArchivo)));
    // peek does not move the read position, so LeeZip later reads the device from its first byte.
    const QByteArray cabeza = f.peek(8);
    LibroCalculo libro;
    switch (ClaseArchivo(cabeza)) {
    case Clase::Zip:
        LeeZip(f, libro, l);
        break;
    case Clase::Ole: {
        // OLE files are read whole into memory, both for the encryption search and for LeeXls.
        const QByteArray todo = f.readAll();
        if (EsOoxmlCifrado(todo))
            ConContrasena();
        LeeXls(todo, libro, l);
        break;
    }
    case Clase::Otro:
        // An empty file gets its own message, separate from unrecognised content.
        if (f.size() == 0)
            Danado(S("el archivo está vacío."));
        Danado(S("su contenido no es de un libro de cálculo."));
    }
    return libro;
}

LibroCalculo LibroCalculo::deBytes(const QByteArray &bytes, const LimitesLibro &l)
{
    if (bytes.size() > l.bytesArchivo)
        Falla(S("El archivo pesa %1 MB; el programa lee libros de hasta %2 MB.")
                  .arg(Megas(bytes.size()), Megas(l.bytesArchivo)));
    LibroCalculo libro;
    switch (ClaseArchivo(bytes.left(8))) {
    case Clase::Zip: {
        // The bytes are wrapped in a read-only buffer, because the ZIP reader needs a device; the
        // rest matches lee.
        QBuffer b;
        b.setData(bytes);
        b.open(QIODevice::ReadOnly);
        LeeZip(b, libro, l);
        break;
    }
    case Clase::Ole: {
        if (EsOoxmlCifrado(bytes))
            ConContrasena();
        LeeXls(bytes, libro, l);
        break;
    }
    case Clase::Otro:
        Danado(bytes.isEmpty() ? S("el archivo está vacío.") : S("su contenido no es de un libro de cálculo."));
    }
    return libro;
}
