/*
 * Loads a report form stored as XML with a TfrxReport root into a Plantilla of pages, bands and
 * views, keeping enough of the file to write it back unchanged. LeeForma checks the file and its
 * size, then LeeFormaDeBytes decodes the bytes as UTF-8 or, failing that, Windows-1252. Lector
 * walks the elements: lee handles the root, leePagina each page, and leeBanda and leeVista the
 * objects inside. Each of these takes its known attributes through an Atributos object, which
 * records every attribute's raw text and parsed value and returns the untaken ones as extras.
 * Unknown elements are captured verbatim. Problems that only lose a detail go to the avisos list,
 * while malformed XML or excessive nesting fails the whole read.
 */
#include "report/ArchivoForma.h"

#include "db/fbTexto.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <charconv>
#include <cmath>
#include <optional>

// Commas become dots before a C-locale parse, so "12,5" reads 12.5 on any system locale, while
// "1,234.5" becomes "1.234.5" and fails. A failed parse returns 0 with *ok false.
double NumeroForma(const QString &texto, bool *ok)
{
    QString t = texto.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool bien = false;
    const double v = QLocale::c().toDouble(t, &bien);
    if (ok)
        *ok = bien;
    return bien ? v : 0.0;
}

// Escapes the markup characters and CR, LF and tab as character references, so the value stays on
// one line. The apostrophe is left as is, so the result belongs inside double quotes. For example,
// a<b becomes a&#60;b.
QString EscapaForma(const QString &texto)
{
    QString r;
    r.reserve(texto.size() + 8);
    for (QChar c : texto) {
        switch (c.unicode()) {
        case '&': r += QLatin1String("&amp;"); break;
        case '"': r += QLatin1String("&#34;"); break;
        case '<': r += QLatin1String("&#60;"); break;
        case '>': r += QLatin1String("&#62;"); break;
        case '\r': r += QLatin1String("&#13;"); break;
        case '\n': r += QLatin1String("&#10;"); break;
        case '\t': r += QLatin1String("&#9;"); break;
        default: r += c;
        }
    }
    return r;
}

// Joins the positions as integer EMU values separated by spaces. The result is a text key that can
// be compared exactly; for example, two positions give "N M".
QString ClavePosiciones(const QList<Longitud> &posiciones)
{
    QStringList l;
    for (Longitud x : posiciones)
        l << QString::number(x.emu());
    return l.join(QLatin1Char(' '));
}

namespace {

const QString Dataset = QStringLiteral("frxDBDataset");
constexpr double MaximaLongitud = 100000;  // en milímetros o unidades de la forma
constexpr int MaximoNivel = 256;           // elementos anidados
constexpr int MaximoColumnas = 100;
constexpr int MaximoFilas = 100000;        // RowCount de una banda sin datos
// 32 << 20 is 32 MB; the error messages print it as 32 by shifting back with >> 20.
constexpr qsizetype MaximoBytesForma = 32 << 20; // con sus imágenes incrustadas

// Atributos de la etiqueta de apertura tal como van en el archivo (nombre, texto entre comillas)
struct AtributoCrudo
{
    QString nombre, crudo;
    QChar comillas;
};

// Scans the raw start-tag text: it skips the element name, then reads name=quote...quote pairs
// until '/', '>', a name without '=', or a quote that never closes. Values stay exactly as written
// in the file, without unescaping. For example, <A x='1' y="2"/> gives x with 1 and ', then y with
// 2 and ".
QList<AtributoCrudo> AtributosCrudos(QStringView etiqueta)
{
    QList<AtributoCrudo> r;
    const qsizetype n = etiqueta.size();
    qsizetype i = 1;
    auto blanco = [&](qsizetype k) { return k < n && etiqueta[k].isSpace(); };
    while (i < n && !etiqueta[i].isSpace() && etiqueta[i] != QLatin1Char('/') && etiqueta[i] != QLatin1Char('>'))
        ++i;
    for (;;) {
        while (blanco(i))
            ++i;
        if (i >= n || etiqueta[i] == QLatin1Char('/') || etiqueta[i] == QLatin1Char('>'))
            break;
        const qsizetype ini = i;
        while (i < n && etiqueta[i] != QLatin1Char('=') && !etiqueta[i].isSpace())
            ++i;
        AtributoCrudo a;
        a.nombre = etiqueta.mid(ini, i - ini).toString();
        while (blanco(i))
            ++i;
        if (i >= n || etiqueta[i] != QLatin1Char('='))
            break;
        ++i;
        while (blanco(i))
            ++i;
        if (i >= n)
            break;
        a.comillas = etiqueta[i++];
        const qsizetype fin = etiqueta.indexOf(a.comillas, i);
        if (fin < 0)
            break;
        a.crudo = etiqueta.mid(i, fin - i).toString();
        i = fin + 1;
        r.append(std::move(a));
    }
    return r;
}

// Atributos de un elemento por tomar; lo que no se toma queda como extra. Cada atributo se anota
// con su texto crudo y el valor que dio, para escribirlo igual si no cambia.
class Atributos
{
public:
    // When no raw entry with the attribute's name is found, crudo stays as the re-escaped decoded
    // value. The search starts after the last match, so repeated names pair up in file order.
    Atributos(const QXmlStreamAttributes &a, QStringView etiqueta, QString elemento, QStringList *avisos)
        : m_elemento(std::move(elemento)), m_avisos(avisos)
    {
        const QList<AtributoCrudo> crudos = AtributosCrudos(etiqueta);
        qsizetype desde = 0;
        for (const auto &x : a) {
            AtributoLeido l;
            l.nombre = x.qualifiedName().toString();
            const QString valor = x.value().toString();
            l.valor = valor;
            l.crudo = EscapaForma(valor);
            // Los crudos van en el mismo orden; se busca por nombre por si acaso
            for (qsizetype k = desde; k < crudos.size(); ++k)
                if (crudos[k].nombre == l.nombre) {
                    l.crudo = crudos[k].crudo;
                    l.comillas = crudos[k].comillas;
                    desde = k + 1;
                    break;
                }
            m_lista.append({l.nombre, valor, int(m_leidos.size())});
            m_leidos.append(std::move(l));
        }
    }

    // The name is matched case-insensitively, and the entry is removed from m_lista, so resto
    // returns only the attributes no caller took. When the attribute is missing, m_ultimo stays -1
    // and a following anota records nothing.
    std::optional<QString> toma(const QString &nombre)
    {
        m_ultimo = -1;
        for (qsizetype i = 0; i < m_lista.size(); ++i)
            if (m_lista[i].nombre.compare(nombre, Qt::CaseInsensitive) == 0) {
                QString v = m_lista[i].valor;
                m_ultimo = m_lista[i].indice;
                m_leidos[m_ultimo].tomado = true;
                m_lista.removeAt(i);
                return v;
            }
        return std::nullopt;
    }
    // Valor del modelo que dio el último atributo tomado (si estaba)
    template <typename T> T anota(T valor)
    {
        if (m_ultimo >= 0)
            m_leidos[m_ultimo].valor = QVariant::fromValue(valor);
        return valor;
    }
    // Valor final de un atributo ya tomado (tras normalizarlo o si otro atributo lo sustituye)
    void ponValor(const QString &nombre, const QVariant &valor)
    {
        for (AtributoLeido &l : m_leidos)
            if (l.nombre.compare(nombre, Qt::CaseInsensitive) == 0)
                l.valor = valor;
    }
    // El atributo no se puede volver a escribir tal cual
    void olvida(const QString &nombre)
    {
        for (AtributoLeido &l : m_leidos)
            if (l.nombre.compare(nombre, Qt::CaseInsensitive) == 0)
                l.nombre.clear();
    }
    EscrituraLeida escritura() const
    {
        EscrituraLeida e;
        e.deArchivo = true;
        for (const AtributoLeido &l : m_leidos)
            if (!l.nombre.isEmpty())
                e.atributos.append(l);
        return e;
    }
    QString texto(const QString &nombre, const QString &omision = {})
    {
        auto v = toma(nombre);
        return v ? *v : omision;
    }
    // Número de un atributo; fuera de [minimo, maximo] (o infinito, NaN) se avisa y se usa la omisión
    double numero(const QString &nombre, double omision, double minimo = -1e7, double maximo = 1e7)
    {
        auto v = toma(nombre);
        if (!v || v->trimmed().isEmpty())
            return anota(omision);
        bool ok = false;
        const double n = NumeroForma(*v, &ok);
        if (!ok) {
            aviso(QStringLiteral("Valor no numérico en %1 de %2: \"%3\"; se usa %4")
                      .arg(nombre, m_elemento, *v, QString::number(omision)));
            return anota(omision);
        }
        if (!std::isfinite(n) || n < minimo || n > maximo) {
            aviso(QStringLiteral("Valor fuera de rango en %1 de %2: \"%3\" (de %4 a %5); se usa %6")
                      .arg(nombre, m_elemento, v->left(40), QString::number(minimo), QString::number(maximo),
                           QString::number(omision)));
            return anota(omision);
        }
        return anota(n);
    }
    int entero(const QString &nombre, int omision, int minimo = -10000000, int maximo = 10000000)
    {
        // numero already recorded a double; this second anota replaces it with the rounded int.
        // std::lround rounds halves away from zero, so "2.5" gives 3 and "-2.5" gives -3.
        return anota(int(std::lround(numero(nombre, omision, minimo, maximo))));
    }
    bool logico(const QString &nombre, bool omision)
    {
        // A missing attribute returns the default without anota. Only true/false/1/0 are accepted,
        // compared case-insensitively after trimming.
        auto v = toma(nombre);
        if (!v)
            return omision;
        const QString t = v->trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1"))
            return anota(true);
        if (t == QLatin1String("false") || t == QLatin1String("0"))
            return anota(false);
        aviso(QStringLiteral("Valor lógico no válido en %1 de %2: \"%3\"").arg(nombre, m_elemento, *v));
        return anota(omision);
    }
    Longitud unidades(const QString &nombre, Longitud omision = {})
    {
        const std::optional<double> n = numeroLongitud(nombre);
        const Longitud l = n ? Longitud::deUnidades(*n) : omision;
        // The parsed length is recorded in EMU. A later write can then compare integer EMU with
        // integer EMU instead of doubles.
        anota(l.emu());
        return l;
    }
    Longitud mm(const QString &nombre, Longitud omision)
    {
        const std::optional<double> n = numeroLongitud(nombre);
        const Longitud l = n ? Longitud::deMm(*n) : omision;
        anota(l.emu());
        return l;
    }
    // Número de un atributo de longitud; vacío si falta o no es número (con aviso)
    std::optional<double> numeroLongitud(const QString &nombre)
    {
        auto v = toma(nombre);
        if (!v)
            return std::nullopt;
        bool ok = false;
        const double n = NumeroForma(*v, &ok);
        if (!ok) {
            aviso(QStringLiteral("Valor no numérico en %1 de %2: \"%3\"").arg(nombre, m_elemento, *v));
            return std::nullopt;
        }
        // Ninguna hoja ni etiqueta mide 100 metros; así las cuentas de la composición no desbordan
        if (!std::isfinite(n) || std::fabs(n) > MaximaLongitud) {
            aviso(QStringLiteral("Medida fuera de rango en %1 de %2: \"%3\"; se omite.").arg(nombre, m_elemento, v->left(40)));
            return std::nullopt;
        }
        return n;
    }
    ColorForma color(const QString &nombre, ColorForma omision)
    {
        auto v = toma(nombre);
        if (!v)
            return omision;
        return anota(leeColor(nombre, *v, omision));
    }
    // "$" introduces hexadecimal, a "cl" prefix a named color, and anything else decimal. For
    // example, "$FF" gives 255. The 64-bit result is cut to 32 bits by the cast.
    ColorForma leeColor(const QString &nombre, const QString &texto, ColorForma omision)
    {
        const QString t = texto.trimmed();
        bool ok = false;
        qint64 n = 0;
        if (t.startsWith(QLatin1Char('$')))
            n = t.mid(1).toLongLong(&ok, 16);
        else if (t.startsWith(QLatin1String("cl"), Qt::CaseInsensitive))
            return colorConNombre(t, omision);
        else
            n = t.toLongLong(&ok);
        if (!ok) {
            aviso(QStringLiteral("Color no válido en %1 de %2: \"%3\"").arg(nombre, m_elemento, texto));
            return omision;
        }
        return ColorForma(quint32(n));
    }
    // Conjuntos de Delphi escritos como número o como "[ftLeft,ftTop]"
    int conjuntoBits(const QString &nombre, const QStringList &nombres, int omision)
    {
        auto v = toma(nombre);
        if (!v)
            return omision;
        return anota(leeBits(*v, nombres, omision));
    }
    int leeBits(const QString &texto, const QStringList &nombres, int omision)
    {
        QString t = texto.trimmed();
        if (t.startsWith(QLatin1Char('['))) {
            int bits = 0;
            // Assumes the closing bracket is the last character. Each listed name sets bit i for
            // its index in nombres, and unknown names are ignored. For example, "[ftLeft,ftTop]"
            // against ftLeft, ftRight, ftTop, ftBottom gives 1|4 = 5.
            const auto partes = t.mid(1, t.size() - 2).split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &p : partes) {
                const int i = int(nombres.indexOf(p.trimmed()));
                if (i >= 0)
                    bits |= 1 << i;
            }
            return bits;
        }
        bool ok = false;
        const int n = t.toInt(&ok);
        return ok ? n : omision;
    }
    AtributosExtra resto() const
    {
        AtributosExtra r;
        for (const auto &e : m_lista)
            r.append({e.nombre, e.valor});
        return r;
    }
    void aviso(const QString &t)
    {
        if (m_avisos)
            m_avisos->append(t);
    }

private:
    // The lookup ignores case. An unknown name warns and returns the default.
    ColorForma colorConNombre(const QString &t, ColorForma omision)
    {
        static const QList<QPair<QString, ColorForma>> nombres = {
            {"clBlack", 0},           {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
            {"clNavy", 0x800000},     {"clPurple", 0x800080}, {"clTeal", 0x808000},  {"clGray", 0x808080},
            {"clSilver", 0xC0C0C0},   {"clRed", 0x0000FF},    {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
            {"clBlue", 0xFF0000},     {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
            {"clNone", ColorNinguno}, {"clWindow", ColorForma(0x80000005)}, {"clWindowText", ColorForma(0x80000008)},
            {"clBtnFace", ColorForma(0x8000000F)}};
        for (const auto &n : nombres)
            if (n.first.compare(t, Qt::CaseInsensitive) == 0)
                return n.second;
        aviso(QStringLiteral("Color desconocido \"%1\" en %2").arg(t, m_elemento));
        return omision;
    }

    struct Entrada
    {
        QString nombre, valor;
        int indice;             // en m_leidos
    };
    // The attributes not yet taken, in file order. resto turns them into extras.
    QList<Entrada> m_lista;
    // Every attribute in file order, with its raw text and final value. escritura returns all of
    // them except those olvida cleared.
    QList<AtributoLeido> m_leidos;
    int m_ultimo = -1;
    QString m_elemento;
    QStringList *m_avisos;
};

TipoBanda TipoDeBanda(const QString &clase)
{
    if (clase == QLatin1String("TfrxReportTitle")) return TipoBanda::TituloInforme;
    if (clase == QLatin1String("TfrxPageHeader")) return TipoBanda::EncabezadoPagina;
    if (clase == QLatin1String("TfrxMasterData")) return TipoBanda::DatosMaestros;
    if (clase == QLatin1String("TfrxFooter")) return TipoBanda::PieDatos;
    if (clase == QLatin1String("TfrxPageFooter")) return TipoBanda::PiePagina;
    if (clase == QLatin1String("TfrxReportSummary")) return TipoBanda::ResumenInforme;
    if (clase == QLatin1String("TfrxHeader")) return TipoBanda::EncabezadoDatos;
    if (clase == QLatin1String("TfrxGroupHeader")) return TipoBanda::EncabezadoGrupo;
    if (clase == QLatin1String("TfrxGroupFooter")) return TipoBanda::PieGrupo;
    if (clase == QLatin1String("TfrxChild")) return TipoBanda::Hija;
    if (clase == QLatin1String("TfrxDetailData")) return TipoBanda::Detalle;
    return TipoBanda::Desconocida;
}

// Known band classes count, and so does any class name containing one of the fragments. For
// example, a name with "Header" counts as a band even when TipoDeBanda does not know it, and
// leeBanda then keeps it raw.
bool PareceBanda(const QString &clase)
{
    static const char *partes[] = {"Band", "Header", "Footer", "Data", "Child", "Title", "Summary", "Overlay", "Column"};
    if (TipoDeBanda(clase) != TipoBanda::Desconocida)
        return true;
    for (const char *p : partes)
        if (clase.contains(QLatin1String(p)))
            return true;
    return false;
}

std::optional<TipoVista> TipoDeVista(const QString &clase)
{
    if (clase == QLatin1String("TfrxMemoView") || clase == QLatin1String("TfrxSysMemoView"))
        return TipoVista::Memo;
    if (clase == QLatin1String("TfrxBarCodeView")) return TipoVista::CodigoBarras;
    if (clase == QLatin1String("TfrxBarcode2DView")) return TipoVista::Codigo2D;
    if (clase == QLatin1String("TfrxLineView")) return TipoVista::Linea;
    if (clase == QLatin1String("TfrxShapeView")) return TipoVista::Figura;
    if (clase == QLatin1String("TfrxPictureView")) return TipoVista::Imagen;
    return std::nullopt;
}

class Lector
{
public:
    // The reader runs over the same decoded string it keeps, so characterOffset indexes m_texto
    // directly, which inicioEtiqueta, captura and the prologue and epilogue rely on.
    Lector(const QString &texto, bool deCp1252, QStringList *avisos)
        : m_texto(texto), m_x(texto), m_cp1252(deCp1252), m_avisos(avisos)
    {
        // Sin espacios de nombres: xmlns:... es un atributo más y se conserva como tal
        m_x.setNamespaceProcessing(false);
    }

    bool lee(Plantilla &forma, QString &error)
    {
        // Primer elemento
        while (!m_x.atEnd() && !m_x.isStartElement())
            m_x.readNext();
        if (m_x.hasError() || !m_x.isStartElement()) {
            error = errorXml();
            return false;
        }
        if (m_x.name() != QLatin1String("TfrxReport")) {
            error = QStringLiteral("no es una forma de informes: el elemento principal es <%1> y debe ser <TfrxReport>")
                        .arg(m_x.name().toString());
            return false;
        }
        // Lo que rodea a la raíz se escribe igual; un archivo Windows-1252 se guarda en UTF-8 con
        // la declaración del motor
        const qsizetype inicioRaiz = inicioEtiqueta();
        if (!m_cp1252)
            forma.archivo.prologo = m_texto.left(inicioRaiz);
        const qsizetype salto = m_texto.indexOf(QLatin1Char('\n'));
        // The line ending is taken from the first newline in the file: CRLF if it is preceded by
        // CR, otherwise LF.
        forma.archivo.finLinea = salto > 0 && m_texto[salto - 1] == QLatin1Char('\r') ? QStringLiteral("\r\n") : QStringLiteral("\n");
        Atributos a(m_x.attributes(), etiqueta(), QStringLiteral("TfrxReport"), m_avisos);
        forma.extras = a.resto();
        forma.escritura = a.escritura();
        // posicion counts every child of the root, pages included, so each element stored in otros
        // keeps its place among the pages.
        int posicion = 0;
        while (m_x.readNextStartElement()) {
            const QString clase = m_x.name().toString();
            if (clase == QLatin1String("TfrxReportPage")) {
                Pagina p;
                leePagina(p);
                forma.paginas.append(std::move(p));
            } else {
                if (clase == QLatin1String("TfrxDialogPage"))
                    aviso(QStringLiteral("La página de diálogo %1 no se muestra; se omite.").arg(nombreElemento()));
                else if (clase != QLatin1String("TfrxDataPage") && clase != QLatin1String("Datasets") &&
                         clase != QLatin1String("Variables") && clase != QLatin1String("Styles") &&
                         clase != QLatin1String("Style"))
                    aviso(QStringLiteral("Elemento desconocido <%1> en la forma; se conserva sin usarlo.").arg(clase));
                // captura reads up to the element's closing tag, so the loop continues with the
                // next sibling.
                forma.otros.append({posicion, captura()});
            }
            ++posicion;
        }
        if (m_x.hasError()) {
            error = errorXml();
            return false;
        }
        // After the loop, the offset is just past the root's closing tag, so the epilogue is
        // everything after it.
        forma.archivo.epilogo = m_texto.mid(m_x.characterOffset());
        // The depth is checked only after the whole file is read, because captura keeps going past
        // the limit and only sets the flag.
        if (m_demasiadoAnidada) {
            error = QStringLiteral("la forma tiene elementos anidados a más de %1 niveles").arg(MaximoNivel);
            return false;
        }
        if (forma.paginas.isEmpty())
            aviso(QStringLiteral("La forma no tiene páginas de informe."));
        return true;
    }

private:
    QString errorXml() const
    {
        if (m_x.error() == QXmlStreamReader::NoError || m_x.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
            if (m_x.lineNumber() <= 1 && m_x.columnNumber() == 0)
                return QStringLiteral("el archivo está vacío");
            return QStringLiteral("el archivo termina antes de tiempo (línea %1)").arg(m_x.lineNumber());
        }
        return QStringLiteral("XML no válido en la línea %1, columna %2 (%3)")
            .arg(m_x.lineNumber())
            .arg(m_x.columnNumber())
            .arg(m_x.errorString());
    }
    void aviso(const QString &t)
    {
        if (m_avisos)
            m_avisos->append(t);
    }
    QString nombreElemento() const
    {
        const auto n = m_x.attributes().value(QLatin1String("Name"));
        return n.isEmpty() ? m_x.name().toString() : n.toString();
    }

    // Inicio en el texto de la etiqueta de apertura recién leída ('<' no puede ir suelto en un atributo)
    qsizetype inicioEtiqueta() const { return m_texto.lastIndexOf(QLatin1Char('<'), m_x.characterOffset() - 1); }
    // The text from the tag's '<' to the reader offset, which after a start element sits just past
    // its '>'.
    QStringView etiqueta() const
    {
        const qsizetype i = inicioEtiqueta();
        return QStringView(m_texto).mid(i, m_x.characterOffset() - i);
    }

    // El elemento actual completo, tal cual está en el archivo, y avanza hasta su cierre
    QString captura()
    {
        // Counts start and end tags to reach the matching closing tag; the first one is the
        // element's own. It returns the exact file text from '<' through that tag, or an empty
        // string on an XML error.
        const qsizetype inicio = inicioEtiqueta();
        int nivel = 1;
        while (nivel > 0 && !m_x.atEnd()) {
            m_x.readNext();
            if (m_x.isStartElement()) {
                if (++nivel > MaximoNivel)
                    m_demasiadoAnidada = true;
            } else if (m_x.isEndElement()) {
                --nivel;
            }
        }
        if (m_x.hasError())
            return {};
        return m_texto.mid(inicio, m_x.characterOffset() - inicio);
    }

    void leePagina(Pagina &p)
    {
        Atributos a(m_x.attributes(), etiqueta(), QStringLiteral("TfrxReportPage"), m_avisos);
        p.nombre = a.texto(QStringLiteral("Name"));
        p.anchoPapel = a.mm(QStringLiteral("PaperWidth"), p.anchoPapel);
        p.altoPapel = a.mm(QStringLiteral("PaperHeight"), p.altoPapel);
        p.tamanoPapel = a.entero(QStringLiteral("PaperSize"), p.tamanoPapel);
        p.margenIzquierdo = a.mm(QStringLiteral("LeftMargin"), p.margenIzquierdo);
        p.margenDerecho = a.mm(QStringLiteral("RightMargin"), p.margenDerecho);
        p.margenSuperior = a.mm(QStringLiteral("TopMargin"), p.margenSuperior);
        p.margenInferior = a.mm(QStringLiteral("BottomMargin"), p.margenInferior);
        // A zero or negative width or height resets both to the defaults of a new Pagina.
        if (p.anchoPapel.emu() <= 0 || p.altoPapel.emu() <= 0) {
            aviso(QStringLiteral("Tamaño de papel no válido (PaperWidth, PaperHeight) en la página %1; se usa el de omisión.").arg(p.nombre));
            const Pagina omision;
            p.anchoPapel = omision.anchoPapel;
            p.altoPapel = omision.altoPapel;
        }
        p.horizontal = a.texto(QStringLiteral("Orientation")) == QLatin1String("poLandscape");
        // The orientation is stored as a bool, so a later write compares true/false instead of the
        // text.
        a.ponValor(QStringLiteral("Orientation"), p.horizontal);
        p.columnas = a.entero(QStringLiteral("Columns"), 0, 0, MaximoColumnas);
        p.anchoColumna = a.mm(QStringLiteral("ColumnWidth"), {});
        const QString posiciones = a.texto(QStringLiteral("ColumnPositions.Text"));
        // Each non-empty line is one column position in millimetres. Lines that do not parse are
        // skipped with a warning.
        for (const QString &l : posiciones.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
            bool ok = false;
            const double v = NumeroForma(l, &ok);
            if (ok)
                p.posicionesColumnas.append(Longitud::deMm(v));
            else
                aviso(QStringLiteral("Posición de columna no válida: \"%1\"").arg(l));
        }
        a.ponValor(QStringLiteral("ColumnPositions.Text"), ClavePosiciones(p.posicionesColumnas));
        p.extras = a.resto();
        p.escritura = a.escritura();
        while (m_x.readNextStartElement()) {
            const QString clase = m_x.name().toString();
            // Views are tested first, so a view class whose name happens to contain a band
            // fragment is never read as a band.
            const bool banda = !TipoDeVista(clase) && PareceBanda(clase);
            if (auto tv = TipoDeVista(clase)) {
                Vista v;
                leeVista(v, *tv);
                p.vistas.append(std::move(v));
            } else if (banda) {
                Banda b;
                leeBanda(b);
                p.bandas.append(std::move(b));
            } else {
                aviso(QStringLiteral("Objeto desconocido %1 (%2) en la página; se omite.").arg(clase, nombreElemento()));
                p.vistas.append(vistaDesconocida());
            }
            // Records for each child whether it was a band, so the writer can restore the original
            // order of bands and views.
            p.escritura.ordenHijos.append(banda);
        }
    }

    Vista vistaDesconocida()
    {
        Vista v;
        v.tipo = TipoVista::Desconocida;
        v.clase = m_x.name().toString();
        const auto at = m_x.attributes();
        v.nombre = at.value(QLatin1String("Name")).toString();
        // Reads the geometry straight from the attributes without warnings. A missing or
        // non-numeric value becomes 0 through NumeroForma.
        auto num = [&](const char *n) { return Longitud::deUnidades(NumeroForma(at.value(QLatin1String(n)).toString())); };
        v.izquierda = num("Left");
        v.arriba = num("Top");
        v.ancho = num("Width");
        v.alto = num("Height");
        v.xmlCrudo = captura();
        return v;
    }

    void leeBanda(Banda &b)
    {
        b.clase = m_x.name().toString();
        b.tipo = TipoDeBanda(b.clase);
        if (b.tipo == TipoBanda::Desconocida) {
            aviso(QStringLiteral("Banda no soportada %1 (%2); se omite.").arg(b.clase, nombreElemento()));
            const auto at = m_x.attributes();
            b.nombre = at.value(QLatin1String("Name")).toString();
            b.xmlCrudo = captura();
            return;
        }
        Atributos a(m_x.attributes(), etiqueta(), b.clase, m_avisos);
        b.nombre = a.texto(QStringLiteral("Name"));
        b.izquierda = a.unidades(QStringLiteral("Left"));
        b.arriba = a.unidades(QStringLiteral("Top"));
        b.ancho = a.unidades(QStringLiteral("Width"));
        b.alto = a.unidades(QStringLiteral("Height"));
        b.columnas = a.entero(QStringLiteral("Columns"), 0, 0, MaximoColumnas);
        b.anchoColumna = a.unidades(QStringLiteral("ColumnWidth"));
        b.espacioColumna = a.unidades(QStringLiteral("ColumnGap"));
        const QString conjunto = a.texto(QStringLiteral("DataSet"));
        // DataSetName wins over DataSet when both are present, and both attributes are then
        // recorded with that one value.
        b.conjunto = a.texto(QStringLiteral("DataSetName"), conjunto);
        a.ponValor(QStringLiteral("DataSet"), b.conjunto);
        a.ponValor(QStringLiteral("DataSetName"), b.conjunto);
        b.filas = a.entero(QStringLiteral("RowCount"), 0, 0, MaximoFilas);
        b.enPrimeraPagina = a.logico(QStringLiteral("PrintOnFirstPage"), true);
        b.extras = a.resto();
        b.escritura = a.escritura();
        // Visible, Condition and Child are read from the extras, so they are still written back as
        // extras. Any Visible other than False or 0 counts as visible.
        for (const auto &e : b.extras) {
            if (e.first.compare(QLatin1String("Visible"), Qt::CaseInsensitive) == 0)
                b.visible = e.second.trimmed().compare(QLatin1String("False"), Qt::CaseInsensitive) != 0 && e.second.trimmed() != QLatin1String("0");
            else if (e.first.compare(QLatin1String("Condition"), Qt::CaseInsensitive) == 0)
                b.condicion = e.second;
            else if (e.first.compare(QLatin1String("Child"), Qt::CaseInsensitive) == 0)
                b.hija = e.second.trimmed();
        }
        while (m_x.readNextStartElement()) {
            const QString clase = m_x.name().toString();
            if (auto tv = TipoDeVista(clase)) {
                Vista v;
                leeVista(v, *tv);
                b.vistas.append(std::move(v));
            } else {
                aviso(QStringLiteral("Objeto desconocido %1 (%2) en la banda %3; se omite.")
                          .arg(clase, nombreElemento(), b.nombre));
                b.vistas.append(vistaDesconocida());
            }
        }
    }

    void leeVista(Vista &v, TipoVista tipo)
    {
        v.tipo = tipo;
        v.clase = m_x.name().toString();
        Atributos a(m_x.attributes(), etiqueta(), v.clase, m_avisos);
        v.nombre = a.texto(QStringLiteral("Name"));
        v.izquierda = a.unidades(QStringLiteral("Left"));
        v.arriba = a.unidades(QStringLiteral("Top"));
        v.ancho = a.unidades(QStringLiteral("Width"));
        v.alto = a.unidades(QStringLiteral("Height"));
        v.visible = a.logico(QStringLiteral("Visible"), true);
        const QString conjunto = a.texto(QStringLiteral("DataSet"));
        v.conjunto = a.texto(QStringLiteral("DataSetName"), conjunto);
        a.ponValor(QStringLiteral("DataSet"), v.conjunto);
        a.ponValor(QStringLiteral("DataSetName"), v.conjunto);
        v.campo = a.texto(QStringLiteral("DataField"));

        // Texto: Text, Memo.Text, Memo.UTF8 o Memo.UTF8W
        if (auto t = a.toma(QStringLiteral("Text")))
            v.texto = *t;
        if (auto t = a.toma(QStringLiteral("Memo.Text")))
            v.texto = *t;
        if (auto t = a.toma(QStringLiteral("Memo.UTF8W")))
            v.texto = *t;
        if (auto t = a.toma(QStringLiteral("Memo.UTF8")))
            v.texto = m_cp1252 ? QString::fromUtf8(FbTexto::aCp1252(*t)) : *t;
        for (const char *n : {"Text", "Memo.Text", "Memo.UTF8W", "Memo.UTF8"})
            a.ponValor(QLatin1String(n), v.texto);
        // Los bytes UTF-8 de un archivo Windows-1252 no valen en el archivo UTF-8 que se guarda
        if (m_cp1252)
            a.olvida(QStringLiteral("Memo.UTF8"));

        v.fuente.nombre = a.texto(QStringLiteral("Font.Name"), v.fuente.nombre);
        v.fuente.alto = a.entero(QStringLiteral("Font.Height"), v.fuente.alto, -2000, 2000);
        v.fuente.color = a.color(QStringLiteral("Font.Color"), v.fuente.color);
        v.fuente.estilo = a.conjuntoBits(QStringLiteral("Font.Style"),
                                         {QStringLiteral("fsBold"), QStringLiteral("fsItalic"),
                                          QStringLiteral("fsUnderline"), QStringLiteral("fsStrikeOut")},
                                         0);
        // An alignment name that matches none of the listed values leaves the view's default in
        // place.
        const QString ah = a.texto(QStringLiteral("HAlign"), QStringLiteral("haLeft"));
        for (AlineaH x : {AlineaH::Izquierda, AlineaH::Derecha, AlineaH::Centro, AlineaH::Justificado})
            if (NombreAlineaH(x) == ah)
                v.alineaH = x;
        const QString av = a.texto(QStringLiteral("VAlign"), QStringLiteral("vaTop"));
        for (AlineaV x : {AlineaV::Arriba, AlineaV::Abajo, AlineaV::Centro})
            if (NombreAlineaV(x) == av)
                v.alineaV = x;
        a.ponValor(QStringLiteral("HAlign"), int(v.alineaH));
        a.ponValor(QStringLiteral("VAlign"), int(v.alineaV));
        v.ajustaLineas = a.logico(QStringLiteral("WordWrap"), true);
        v.permiteExpresiones = a.logico(QStringLiteral("AllowExpressions"), true);
        v.delimitadores = a.texto(QStringLiteral("ExpressionDelimiters"), v.delimitadores);
        v.margenX = a.numero(QStringLiteral("GapX"), v.margenX, -MaximaLongitud, MaximaLongitud);
        v.margenY = a.numero(QStringLiteral("GapY"), v.margenY, -MaximaLongitud, MaximaLongitud);
        v.formato.clase = a.texto(QStringLiteral("DisplayFormat.Kind"));
        v.formato.cadena = a.texto(QStringLiteral("DisplayFormat.FormatStr"));
        v.formato.separadorDecimal = a.texto(QStringLiteral("DisplayFormat.DecimalSeparator"));
        v.formato.separadorMiles = a.texto(QStringLiteral("DisplayFormat.ThousandSeparator"));
        v.ocultaCeros = a.logico(QStringLiteral("HideZeros"), false);
        v.rotacion = a.entero(QStringLiteral("Rotation"), 0, -3600, 3600);
        // Multiples of 90 are normalised into 0..359: -90 gives ((-90 % 360) + 360) % 360 = 270,
        // and 450 gives 90. Any other angle becomes 0 first.
        if (v.rotacion % 90 != 0) {
            aviso(QStringLiteral("Rotación %1 de %2 no soportada; se usa 0.").arg(v.rotacion).arg(v.nombre));
            v.rotacion = 0;
        }
        v.rotacion = ((v.rotacion % 360) + 360) % 360;
        a.ponValor(QStringLiteral("Rotation"), v.rotacion);
        v.marco.lados = a.conjuntoBits(QStringLiteral("Frame.Typ"),
                                       {QStringLiteral("ftLeft"), QStringLiteral("ftRight"), QStringLiteral("ftTop"),
                                        QStringLiteral("ftBottom")},
                                       0);
        v.marco.ancho = a.numero(QStringLiteral("Frame.Width"), v.marco.ancho, 0, 1000);
        v.marco.color = a.color(QStringLiteral("Frame.Color"), v.marco.color);
        v.marco.estilo = a.texto(QStringLiteral("Frame.Style"), v.marco.estilo);
        v.relleno = a.color(QStringLiteral("Color"), v.relleno);
        // Fill.BackColor is read after Color and overrides it when both are present. Both are then
        // recorded with the final colour.
        v.relleno = a.color(QStringLiteral("Fill.BackColor"), v.relleno);
        a.ponValor(QStringLiteral("Color"), int(v.relleno));
        a.ponValor(QStringLiteral("Fill.BackColor"), int(v.relleno));

        v.tipoBarras = a.texto(QStringLiteral("BarType"), v.tipoBarras);
        v.expresion = a.texto(QStringLiteral("Expression"));
        v.muestraTexto = a.logico(QStringLiteral("ShowText"), true);
        v.calculaVerificador = a.logico(QStringLiteral("CalcCheckSum"), false);
        v.zoom = a.numero(QStringLiteral("Zoom"), 1, 0.01, 100);

        v.diagonal = a.logico(QStringLiteral("Diagonal"), false);
        v.figura = a.texto(QStringLiteral("Shape"), v.figura);

        const QString hex = a.texto(QStringLiteral("Picture.PropData"));
        v.datosImagen = QByteArray::fromHex(hex.toLatin1());
        a.ponValor(QStringLiteral("Picture.PropData"), v.datosImagen);
        v.estirada = a.logico(QStringLiteral("Stretched"), true);
        v.mantieneProporcion = a.logico(QStringLiteral("KeepAspectRatio"), true);
        v.centrada = a.logico(QStringLiteral("Center"), false);
        v.extras = a.resto();
        v.escritura = a.escritura();

        // Hijos no reconocidos (Highlight, ...): el contenido entero, con sus blancos
        const qsizetype finApertura = m_x.characterOffset();
        bool hijos = false;
        while (m_x.readNextStartElement()) {
            captura();
            hijos = true;
        }
        if (hijos && !m_x.hasError()) {
            // The children are kept as the exact text between the end of the start tag and the '<'
            // of the view's closing tag, whitespace included.
            const qsizetype cierre = m_texto.lastIndexOf(QLatin1Char('<'), m_x.characterOffset() - 1);
            v.hijosCrudos = m_texto.mid(finApertura, cierre - finApertura);
        }
    }

    QString m_texto;
    QXmlStreamReader m_x;
    bool m_demasiadoAnidada = false;
    bool m_cp1252;
    QStringList *m_avisos;
};

} // namespace

bool LeeFormaDeBytes(const QByteArray &bytes, Plantilla &forma, QString &error, QStringList *avisos, const QString &nombre)
{
    // The output is reset first, so every failure leaves an empty Plantilla and a message that
    // starts with the form's name.
    forma = Plantilla{};
    error.clear();
    const QString quien = nombre.isEmpty() ? QStringLiteral("La forma") : QStringLiteral("La forma %1").arg(nombre);
    if (bytes.size() > MaximoBytesForma) {
        error = quien + QStringLiteral(" pesa más de %1 MB, el límite del programa para formas.").arg(MaximoBytesForma >> 20);
        return false;
    }
    if (bytes.trimmed().isEmpty()) {
        error = quien + QStringLiteral(" no se puede leer: el archivo está vacío.");
        return false;
    }
    // UTF-8; si no lo es, bytes Windows-1252 de las formas antiguas
    QByteArray datos = bytes;
    // A UTF-8 byte-order mark is removed before decoding. It is restored at the start of the
    // prologue when the text really was UTF-8.
    const bool bom = datos.startsWith("\xEF\xBB\xBF");
    if (bom)
        datos.remove(0, 3);
    // A stateless decoder reports invalid input through hasError. Any invalid sequence sends the
    // whole file to the Windows-1252 decoding.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = utf8.decode(datos);
    bool cp1252 = false;
    if (utf8.hasError()) {
        texto = FbTexto::deCp1252(datos);
        cp1252 = true;
    }
    // La declaración dice utf-8 pero el texto ya va decodificado
    Lector lector(texto, cp1252, avisos);
    QString detalle;
    Plantilla leida;
    if (!lector.lee(leida, detalle)) {
        error = quien + QStringLiteral(" no se puede leer: ") + detalle + QLatin1Char('.');
        return false;
    }
    if (bom && !cp1252)
        leida.archivo.prologo.prepend(QChar(0xFEFF)); // la marca de UTF-8 se vuelve a escribir
    forma = std::move(leida);
    return true;
}

bool LeeForma(const QString &ruta, Plantilla &forma, QString &error, QStringList *avisos)
{
    QFile f(ruta);
    const QString nombre = QFileInfo(ruta).fileName();
    if (!f.exists()) {
        forma = Plantilla{};
        error = QStringLiteral("No se encontró la forma %1.").arg(ruta);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        forma = Plantilla{};
        error = QStringLiteral("No se pudo abrir la forma %1: %2").arg(ruta, f.errorString());
        return false;
    }
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (f.size() > MaximoBytesForma) { // sin leerla
        forma = Plantilla{};
        error = QStringLiteral("La forma %1 pesa más de %2 MB, el límite del programa para formas.")
                    .arg(nombre)
                    .arg(MaximoBytesForma >> 20);
        return false;
    }
    return LeeFormaDeBytes(f.readAll(), forma, error, avisos, nombre);
}
