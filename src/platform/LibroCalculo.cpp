#include "platform/LibroCalculo.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <freexl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

QString S(const char *t)
{
    return QString::fromUtf8(t);
}

[[noreturn]] void Falla(const QString &texto)
{
    throw ErrorLibro(texto);
}

[[noreturn]] void Danado(const QString &detalle)
{
    Falla(S("El archivo está dañado o no es un libro de cálculo que el programa sepa leer (.xlsx, .xls u .ods): ") +
          detalle);
}

[[noreturn]] void ConContrasena()
{
    Falla(S("El libro está protegido con contraseña. Quítele la contraseña en el programa de hoja de cálculo, "
            "guárdelo y vuelva a intentarlo."));
}

QString Megas(qint64 bytes)
{
    return QString::number((bytes + (1 << 20) - 1) >> 20);
}

const QDate kBase1900(1899, 12, 30);
const QDate kBase1904(1904, 1, 1);

// Día serial (con fracción de día) como fecha corta dd/MM/yyyy, con hora si la tiene
QString TextoFechaSerial(double v, bool base1904, bool soloHora)
{
    if (!std::isfinite(v) || v < -1e6 || v > 3e6)
        return TextoNumeroLibro(v); // no es una fecha que se pueda escribir: el número
    const double dia = std::floor(v);
    qint64 segundos = qint64(std::llround((v - dia) * 86400.0));
    qint64 dias = qint64(dia);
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

double NumeroXml(QStringView t)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(t.trimmed(), &ok);
    if (!ok)
        Danado(S("el valor \"%1\" no es un número.").arg(t.left(40).toString()));
    if (!std::isfinite(v))
        Falla(S("El libro tiene un número no válido (infinito o indefinido): \"%1\".").arg(t.left(40).toString()));
    return v;
}

// ---------------------------------------------------------------- ZIP

class Zip
{
public:
    Zip(QIODevice &dispositivo, const LimitesLibro &l) : m_zip(&dispositivo), m_limites(l)
    {
        if (!m_zip.open(QuaZip::mdUnzip))
            Danado(S("no se pudo abrir como archivo comprimido (código %1).").arg(m_zip.getZipError()));
    }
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
        QuaZipFile f(&m_zip);
        if (!f.open(QIODevice::ReadOnly))
            Danado(S("no se pudo leer la parte \"%1\" (código %2).").arg(nombre).arg(f.getZipError()));
        QByteArray r;
        r.reserve(qsizetype(std::clamp<qint64>(f.usize(), 0, m_limites.bytesParte)));
        char buf[65536];
        for (;;) {
            const qint64 n = f.read(buf, sizeof buf);
            if (n < 0)
                Danado(S("no se pudo descomprimir la parte \"%1\".").arg(nombre));
            if (n == 0)
                break;
            if (r.size() + n > m_limites.bytesParte)
                Falla(S("La parte \"%1\" del libro pasa de %2 MB sin comprimir, el límite del programa.")
                          .arg(nombre, Megas(m_limites.bytesParte)));
            r.append(buf, qsizetype(n));
        }
        f.close();
        if (f.getZipError() != 0)
            Danado(S("la parte \"%1\" está corrupta (código %2).").arg(nombre).arg(f.getZipError()));
        return r;
    }

private:
    QuaZip m_zip;
    const LimitesLibro &m_limites;
};

void RevisaXml(const QXmlStreamReader &x, const QString &parte)
{
    if (x.hasError())
        Danado(S("la parte \"%1\" no es XML válido (renglón %2: %3).")
                   .arg(parte)
                   .arg(x.lineNumber())
                   .arg(x.errorString()));
}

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
    if (destino.startsWith(QLatin1Char('/')))
        return destino.mid(1);
    QStringList partes = carpeta.isEmpty() ? QStringList() : carpeta.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : destino.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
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

QHash<QString, Relacion> LeeRelaciones(const QByteArray &xml, const QString &parte)
{
    QHash<QString, Relacion> r;
    if (xml.isEmpty())
        return r;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("Relationship"))
            r.insert(Atributo(x, u"Id"), {Atributo(x, u"Type"), Atributo(x, u"Target")});
    }
    RevisaXml(x, parte);
    return r;
}

bool EsFormatoFecha(int id, const QString &codigo, bool &soloHora)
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
    for (qsizetype i = 0; i < codigo.size(); ++i) {
        const QChar c = codigo[i].toLower();
        if (c == QLatin1Char('"')) {
            i = codigo.indexOf(QLatin1Char('"'), i + 1);
            if (i < 0)
                break;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            i = codigo.indexOf(QLatin1Char(']'), i + 1);
            if (i < 0)
                break;
        } else if (c == QLatin1Char(';')) {
            break; // sólo la sección de los positivos
        } else if (c == QLatin1Char('d') || c == QLatin1Char('y')) {
            fecha = true;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
            hora = true;
        }
    }
    if (codigo.compare(S("General"), Qt::CaseInsensitive) == 0)
        return false;
    soloHora = hora && !fecha;
    return fecha || hora;
}

// Estilo de celda (índice en cellXfs) -> 0 número, 1 fecha, 2 hora
std::vector<char> LeeEstilos(const QByteArray &xml)
{
    std::vector<char> r;
    if (xml.isEmpty())
        return r;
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
    const QString fin = x.name().toString();
    int fonetica = 0;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (x.name() == QLatin1String("rPh"))
                ++fonetica;
            else if (x.name() == QLatin1String("t") && fonetica == 0) {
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
    qsizetype i = 0;
    qint64 c = 0, f = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (c > 1'000'000)
            return false;
        ++i;
    }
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
    return f > 0;
}

void LeeXlsx(Zip &zip, LibroCalculo &libro, const LimitesLibro &l)
{
    // Libro: por la relación del paquete, o donde siempre está
    QString rutaLibro = S("xl/workbook.xml");
    for (const Relacion &r : LeeRelaciones(zip.parte(S("_rels/.rels"), false), S("_rels/.rels")))
        if (r.tipo.endsWith(QLatin1String("/officeDocument")))
            rutaLibro = ResuelveRuta(QString(), r.destino);
    const QString carpeta = rutaLibro.contains(QLatin1Char('/')) ? rutaLibro.section(QLatin1Char('/'), 0, -2) : QString();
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
        if (i.key() == idHoja)
            rutaHoja = destino;
        if (i.value().tipo.endsWith(QLatin1String("/sharedStrings")))
            rutaCadenas = destino;
        if (i.value().tipo.endsWith(QLatin1String("/styles")))
            rutaEstilos = destino;
    }
    if (rutaHoja.isEmpty())
        rutaHoja = S("xl/worksheets/sheet1.xml");
    if (rutaCadenas.isEmpty())
        rutaCadenas = S("xl/sharedStrings.xml");
    if (rutaEstilos.isEmpty())
        rutaEstilos = S("xl/styles.xml");

    const std::vector<QString> cadenas = LeeCadenas(zip.parte(rutaCadenas, false), l);
    const std::vector<char> estilos = LeeEstilos(zip.parte(rutaEstilos, false));

    QXmlStreamReader x(zip.parte(rutaHoja, true));
    qint64 renglon = 0, columna = 0;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == QLatin1String("row")) {
            bool ok = false;
            const qint64 r = Atributo(x, u"r").toLongLong(&ok);
            renglon = ok && r > 0 ? r : renglon + 1;
            columna = 0;
            continue;
        }
        if (x.name() != QLatin1String("c"))
            continue;
        const QXmlStreamAttributes atributos = x.attributes();
        const QString ref = Atributo(atributos, u"r");
        qint64 rr = 0, cc = 0;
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
        if (tipo == QLatin1String("s")) {
            if (!hayV)
                continue;
            bool ok = false;
            const qint64 i = v.trimmed().toLongLong(&ok);
            if (!ok || i < 0 || i >= qint64(cadenas.size()))
                Danado(S("la celda %1 apunta a un texto que no existe.").arg(ref.left(20)));
            texto = cadenas[size_t(i)];
        } else if (tipo == QLatin1String("inlineStr")) {
            texto = hayIs ? inl : v;
        } else if (tipo == QLatin1String("str") || tipo == QLatin1String("e")) {
            texto = v;
        } else if (tipo == QLatin1String("b")) {
            if (!hayV)
                continue;
            texto = v.trimmed() == QLatin1String("1") ? S("VERDADERO") : S("FALSO");
        } else if (tipo == QLatin1String("d")) {
            const QDateTime dt = QDateTime::fromString(v.trimmed(), Qt::ISODate);
            texto = !dt.isValid()                ? v
                    : dt.time() == QTime(0, 0)   ? dt.date().toString(S("dd/MM/yyyy"))
                                                 : dt.toString(S("dd/MM/yyyy HH:mm:ss"));
        } else {
            if (!hayV || v.trimmed().isEmpty())
                continue;
            const double n = NumeroXml(v);
            const char clase = estilo >= 0 && size_t(estilo) < estilos.size() ? estilos[size_t(estilo)] : 0;
            texto = clase == 0 ? TextoNumeroLibro(n) : TextoFechaSerial(n, base1904, clase == 2);
        }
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
    int profundidad = 0; // dentro de un párrafo
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            const auto n = x.name();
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
            if (profundidad > 0)
                r += x.text();
        } else if (t == QXmlStreamReader::EndElement) {
            if (profundidad == 0)
                break; // fin de la celda
            --profundidad;
        }
        if (r.size() > l.largoCelda)
            Falla(S("El libro tiene un texto de más de %1 caracteres, el límite del programa.").arg(l.largoCelda));
    }
    return r;
}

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
    if (zip.parte(S("META-INF/manifest.xml"), false).contains("encryption-data"))
        ConContrasena();
    QXmlStreamReader x(zip.parte(S("content.xml"), true));
    int tablas = 0;
    qint64 renglon = 0;
    bool enPrimera = false;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::EndElement && enPrimera && x.name() == QLatin1String("table"))
            break;
        if (t != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == QLatin1String("table") && x.namespaceUri().endsWith(QLatin1String(":table:1.0"))) {
            if (tablas++ == 0)
                enPrimera = true;
            continue;
        }
        if (!enPrimera || x.name() != QLatin1String("table-row"))
            continue;
        bool ok = false;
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
            if (x.name() != QLatin1String("table-cell") && x.name() != QLatin1String("covered-table-cell")) {
                x.skipCurrentElement();
                continue;
            }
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

// ---------------------------------------------------------------- .xls

QString FechaIso(const char *t, bool conHora)
{
    const QString s = QString::fromUtf8(t);
    if (conHora) {
        const QDateTime dt = QDateTime::fromString(s, S("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            return s;
        return dt.time() == QTime(0, 0) ? dt.date().toString(S("dd/MM/yyyy")) : dt.toString(S("dd/MM/yyyy HH:mm:ss"));
    }
    const QDate d = QDate::fromString(s, Qt::ISODate);
    return d.isValid() ? d.toString(S("dd/MM/yyyy")) : s;
}

QString ErrorFreeXl(int codigo)
{
    switch (codigo) {
    case FREEXL_INSUFFICIENT_MEMORY:
        return S("no hay memoria suficiente.");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
        return S("no es un libro de Excel 97-2003.");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return S("no contiene un libro de trabajo.");
    case FREEXL_CRAFTED_FILE:
        return S("su estructura está gravemente dañada.");
    default:
        return S("su estructura no es válida (código %1).").arg(codigo);
    }
}

// FreeXL no da el valor de las fórmulas: se toma del registro FORMULA (y su STRING) de la
// primera hoja, leyendo el flujo "Workbook" del archivo compuesto. Todo con límites: un
// archivo raro sólo deja esas celdas vacías.
class Compuesto
{
public:
    explicit Compuesto(const QByteArray &d) : m_d(d) {}

    QByteArray flujo(const QString &nombre)
    {
        if (m_d.size() < 512 || !m_d.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
            return {};
        const int corrimiento = u16(0x1E);
        if (corrimiento != 9 && corrimiento != 12)
            return {};
        m_sector = 1u << corrimiento;
        // Tabla de asignación: sus sectores vienen de la lista DIFAT
        std::vector<quint32> difat;
        for (int i = 0; i < 109; ++i)
            difat.push_back(u32(0x4C + 4 * i));
        quint32 sig = u32(0x44);
        for (quint32 n = 0; n < u32(0x48) && sig < 0xFFFFFFFA && n < 100000; ++n) {
            const qint64 base = desplazamiento(sig);
            if (base < 0)
                return {};
            for (quint32 k = 0; k + 1 < m_sector / 4; ++k)
                difat.push_back(u32(base + 4 * k));
            sig = u32(base + m_sector - 4);
        }
        const quint32 numFat = u32(0x2C);
        for (quint32 i = 0; i < numFat && i < difat.size(); ++i) {
            const qint64 base = desplazamiento(difat[i]);
            if (base < 0)
                return {};
            for (quint32 k = 0; k < m_sector / 4; ++k)
                m_fat.push_back(u32(base + 4 * k));
        }
        const QByteArray dir = cadena(u32(0x30), -1);
        if (dir.size() < 128)
            return {};
        const quint32 corte = u32(0x38);
        // Raíz: el mini flujo
        const QByteArray raiz = dir.left(128);
        m_mini = cadena(le32(raiz, 0x74), le32(raiz, 0x78));
        const QByteArray miniFat = cadena(u32(0x3C), -1);
        for (qsizetype k = 0; k + 4 <= miniFat.size(); k += 4)
            m_miniFat.push_back(le32(miniFat, k));
        for (qsizetype e = 0; e + 128 <= dir.size(); e += 128) {
            const QByteArray ent = dir.mid(e, 128);
            const int largo = le16(ent, 0x40);
            if (largo < 2 || largo > 64 || ent[0x42] != 2)
                continue;
            const QString n = QString::fromUtf16(reinterpret_cast<const char16_t *>(ent.constData()), largo / 2 - 1);
            if (n.compare(nombre, Qt::CaseInsensitive) != 0)
                continue;
            const quint32 tam = le32(ent, 0x78);
            return tam < corte ? miniCadena(le32(ent, 0x74), tam) : cadena(le32(ent, 0x74), tam);
        }
        return {};
    }

    static quint32 le32(const QByteArray &b, qint64 i)
    {
        if (i < 0 || i + 4 > b.size())
            return 0xFFFFFFFF;
        const auto *p = reinterpret_cast<const uchar *>(b.constData() + i);
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    }
    static int le16(const QByteArray &b, qint64 i)
    {
        if (i < 0 || i + 2 > b.size())
            return 0;
        const auto *p = reinterpret_cast<const uchar *>(b.constData() + i);
        return p[0] | p[1] << 8;
    }

private:
    quint32 u32(qint64 i) const { return le32(m_d, i); }
    int u16(qint64 i) const { return le16(m_d, i); }
    qint64 desplazamiento(quint32 s) const
    {
        const qint64 o = (qint64(s) + 1) * m_sector;
        return s >= 0xFFFFFFFA || o + m_sector > m_d.size() ? -1 : o;
    }
    // Cadena de sectores desde 'inicio'; 'tam' < 0: toda la cadena
    QByteArray cadena(quint32 inicio, qint64 tam) const
    {
        QByteArray r;
        quint32 s = inicio;
        for (size_t pasos = 0; s < 0xFFFFFFFA && pasos <= m_fat.size(); ++pasos) {
            const qint64 o = desplazamiento(s);
            if (o < 0 || s >= m_fat.size())
                break;
            r.append(m_d.constData() + o, m_sector);
            if (tam >= 0 && r.size() >= tam)
                break;
            s = m_fat[s];
        }
        return tam >= 0 ? r.left(tam) : r;
    }
    QByteArray miniCadena(quint32 inicio, qint64 tam) const
    {
        QByteArray r;
        quint32 s = inicio;
        for (size_t pasos = 0; s < 0xFFFFFFFA && pasos <= m_miniFat.size() && r.size() < tam; ++pasos) {
            const qint64 o = qint64(s) * 64;
            if (o + 64 > m_mini.size() || s >= m_miniFat.size())
                break;
            r.append(m_mini.constData() + o, 64);
            s = m_miniFat[s];
        }
        return r.left(tam);
    }

    const QByteArray &m_d;
    quint32 m_sector = 512;
    std::vector<quint32> m_fat, m_miniFat;
    QByteArray m_mini;
};

void FormulasXls(const QByteArray &archivo, LibroCalculo &libro, const LimitesLibro &l)
{
    Compuesto c(archivo);
    QByteArray w = c.flujo(S("Workbook"));
    if (w.isEmpty())
        w = c.flujo(S("Book"));
    auto registro = [&w](qint64 pos, int &tipo, int &largo) {
        if (pos + 4 > w.size())
            return false;
        tipo = Compuesto::le16(w, pos);
        largo = Compuesto::le16(w, pos + 2);
        return pos + 4 + largo <= w.size();
    };
    // Globales: la primera hoja de trabajo
    qint64 pos = 0, hoja = -1;
    int tipo = 0, largo = 0;
    while (registro(pos, tipo, largo)) {
        if (tipo == 0x0085 && largo >= 6 && hoja < 0 && w[pos + 4 + 5] == 0)
            hoja = Compuesto::le32(w, pos + 4);
        if (tipo == 0x000A)
            break;
        pos += 4 + largo;
    }
    if (hoja <= 0 || hoja >= w.size())
        return;
    pos = hoja;
    qint64 pendR = -1, pendC = -1; // fórmula de texto que espera su STRING
    while (registro(pos, tipo, largo)) {
        const qint64 d = pos + 4;
        if (tipo == 0x000A)
            break;
        if (tipo == 0x0006 && largo >= 20) {
            const int r = Compuesto::le16(w, d), col = Compuesto::le16(w, d + 2);
            pendR = -1;
            const bool especial = uchar(w[d + 12]) == 0xFF && uchar(w[d + 13]) == 0xFF;
            QString texto;
            if (!especial) {
                double v = 0;
                std::memcpy(&v, w.constData() + d + 6, sizeof v);
                texto = std::isfinite(v) ? TextoNumeroLibro(v) : QString();
            } else if (w[d + 6] == 0) {
                pendR = r;
                pendC = col;
            } else if (w[d + 6] == 1) {
                texto = w[d + 8] ? S("VERDADERO") : S("FALSO");
            }
            if (!texto.isEmpty() && libro.celda(r + 1, col + 1).isEmpty())
                libro.pon(r + 1, col + 1, texto, l);
        } else if (tipo == 0x0207 && pendR >= 0 && largo >= 3) {
            const int cch = Compuesto::le16(w, d);
            const bool ancho = w[d + 2] & 1;
            const QByteArray b = w.mid(d + 3, std::min<qint64>(largo - 3, qint64(cch) * (ancho ? 2 : 1)));
            const QString texto = ancho ? QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2)
                                        : QString::fromLatin1(b);
            if (libro.celda(int(pendR) + 1, int(pendC) + 1).isEmpty())
                libro.pon(pendR + 1, pendC + 1, texto, l);
            pendR = -1;
        }
        pos = d + largo;
    }
}

void LeeXls(const QString &ruta, LibroCalculo &libro, const LimitesLibro &l)
{
    struct Cierra
    {
        const void *h = nullptr;
        ~Cierra()
        {
            if (h)
                freexl_close(h);
        }
    } h;
    const QByteArray nativo = QFile::encodeName(ruta);
    int rc = freexl_open(nativo.constData(), &h.h);
    if (rc != FREEXL_OK) {
        // FreeXL no lee libros cifrados; su información sí lo dice
        Cierra info;
        if (freexl_open_info(nativo.constData(), &info.h) == FREEXL_OK) {
            unsigned int v = 0;
            if (freexl_get_info(info.h, FREEXL_BIFF_PASSWORD, &v) == FREEXL_OK && v == FREEXL_BIFF_OBFUSCATED)
                ConContrasena();
        }
        Danado(ErrorFreeXl(rc));
    }
    unsigned int v = 0;
    if (freexl_get_info(h.h, FREEXL_BIFF_PASSWORD, &v) == FREEXL_OK && v == FREEXL_BIFF_OBFUSCATED)
        ConContrasena();
    unsigned int hojas = 0;
    if (freexl_get_info(h.h, FREEXL_BIFF_SHEET_COUNT, &hojas) != FREEXL_OK || hojas == 0)
        Danado(S("el libro no tiene hojas."));
    rc = freexl_select_active_worksheet(h.h, 0);
    if (rc != FREEXL_OK)
        Danado(ErrorFreeXl(rc));
    unsigned int renglones = 0;
    unsigned short columnas = 0;
    rc = freexl_worksheet_dimensions(h.h, &renglones, &columnas);
    if (rc != FREEXL_OK)
        Danado(ErrorFreeXl(rc));
    for (unsigned int r = 0; r < renglones; ++r) {
        for (unsigned short c = 0; c < columnas; ++c) {
            FreeXL_CellValue celda;
            rc = freexl_get_cell_value(h.h, r, c, &celda);
            if (rc != FREEXL_OK)
                Danado(S("no se pudo leer la celda del renglón %1, columna %2: %3")
                           .arg(r + 1)
                           .arg(c + 1)
                           .arg(ErrorFreeXl(rc)));
            QString texto;
            switch (celda.type) {
            case FREEXL_CELL_INT:
                texto = QString::number(celda.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                texto = TextoNumeroLibro(celda.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_TIME:
                texto = celda.value.text_value ? QString::fromUtf8(celda.value.text_value) : QString();
                break;
            case FREEXL_CELL_DATE:
                texto = celda.value.text_value ? FechaIso(celda.value.text_value, false) : QString();
                break;
            case FREEXL_CELL_DATETIME:
                texto = celda.value.text_value ? FechaIso(celda.value.text_value, true) : QString();
                break;
            default:
                continue;
            }
            libro.pon(qint64(r) + 1, qint64(c) + 1, texto, l);
        }
    }
    QFile f(ruta);
    if (f.open(QIODevice::ReadOnly) && f.size() <= l.bytesArchivo)
        FormulasXls(f.readAll(), libro, l);
}

enum class Clase { Zip, Ole, Otro };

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
    static const QByteArray marca = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    return bytes.contains(marca);
}

void LeeZip(QIODevice &d, LibroCalculo &libro, const LimitesLibro &l)
{
    Zip zip(d, l);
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
    if (v == 0)
        return S("0");
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc())
        Falla(S("El libro tiene un número que no se puede escribir."));
    return QString::fromLatin1(buf, qsizetype(r.ptr - buf));
}

void LibroCalculo::pon(qint64 renglon, qint64 columna, const QString &valor, const LimitesLibro &l)
{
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
    if (++m_celdas > l.celdas)
        Falla(S("El libro tiene más de %1 celdas con datos, el límite del programa.").arg(l.celdas));
    if (size_t(renglon) > m_filas.size())
        m_filas.resize(size_t(renglon));
    QStringList &f = m_filas[size_t(renglon - 1)];
    if (f.size() < columna) {
        f.reserve(qsizetype(columna));
        while (f.size() < columna)
            f.append(QString());
    }
    f[qsizetype(columna - 1)] = valor;
    m_columnas = std::max(m_columnas, int(columna));
}

QString LibroCalculo::celda(int renglon, int columna) const
{
    if (renglon < 1 || columna < 1 || size_t(renglon) > m_filas.size())
        return {};
    return m_filas[size_t(renglon - 1)].value(columna - 1);
}

const QStringList &LibroCalculo::renglon(int renglon) const
{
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
    const QByteArray cabeza = f.peek(8);
    LibroCalculo libro;
    switch (ClaseArchivo(cabeza)) {
    case Clase::Zip:
        LeeZip(f, libro, l);
        break;
    case Clase::Ole: {
        if (EsOoxmlCifrado(f.readAll()))
            ConContrasena();
        f.close();
        LeeXls(ruta, libro, l);
        break;
    }
    case Clase::Otro:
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
        QBuffer b;
        b.setData(bytes);
        b.open(QIODevice::ReadOnly);
        LeeZip(b, libro, l);
        break;
    }
    case Clase::Ole: {
        if (EsOoxmlCifrado(bytes))
            ConContrasena();
        // FreeXL sólo lee de un archivo
        QTemporaryFile t;
        if (!t.open() || t.write(bytes) != bytes.size() || !t.flush())
            Falla(S("No se pudo escribir un archivo temporal para leer el libro."));
        LeeXls(t.fileName(), libro, l);
        break;
    }
    case Clase::Otro:
        Danado(bytes.isEmpty() ? S("el archivo está vacío.") : S("su contenido no es de un libro de cálculo."));
    }
    return libro;
}
