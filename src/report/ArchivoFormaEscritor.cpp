// Escritura de formas .fr3: el XML con lo desconocido en su lugar y lo que no cambió tal como se leyó
#include "report/ArchivoForma.h"

#include <QSaveFile>

#include <algorithm>
#include <climits>
#include <charconv>
#include <cmath>
#include <string>

QString NumeroMotor(double v)
{
    // FloatToStr de Delphi (formato general, 15 cifras) con punto decimal
    if (v == 0 || !std::isfinite(v))
        return QStringLiteral("0");
    char buf[64];
    // Precision 14 in scientific form means one digit before the point and 14 after, which is 15
    // significant digits. Because of this, the point always sits at index 1 once any sign is
    // removed.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    std::string t(buf, r.ptr);
    const bool negativo = t.front() == '-';
    if (negativo)
        t.erase(0, 1);
    const auto e = t.find('e');
    // Joins the leading digit with the digits between the point and the 'e', dropping the point.
    std::string cifras = t.substr(0, 1) + t.substr(2, e - 2);
    // std::stoi accepts the sign and leading zeros of the exponent, so "-06" becomes -6.
    const int exponente = std::stoi(t.substr(e + 1));
    // Trailing zeros are dropped, but at least one digit always remains.
    while (cifras.size() > 1 && cifras.back() == '0')
        cifras.pop_back();
    std::string s = negativo ? "-" : "";
    // Exponent form is used for magnitudes below 1e-5 or at 1e15 and above. The mantissa point is
    // written only when more than one digit is left.
    if (std::fabs(v) < 0.00001 || exponente >= 15) {
        s += cifras.substr(0, 1);
        if (cifras.size() > 1)
            s += '.' + cifras.substr(1);
        s += 'E' + std::to_string(exponente);
    } else if (exponente < 0) {
        // A negative exponent e needs -e-1 zeros after "0.". For example, exponent -3 with digits
        // "25" gives "0.0025".
        s += "0." + std::string(size_t(-exponente - 1), '0') + cifras;
    } else if (cifras.size() <= size_t(exponente) + 1) {
        // All digits are integer digits, so zeros are padded up to exponent+1 places.
        s += cifras + std::string(size_t(exponente) + 1 - cifras.size(), '0');
    } else {
        s += cifras.substr(0, size_t(exponente) + 1) + '.' + cifras.substr(size_t(exponente) + 1);
    }
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// ---------------------------------------------------------------- escritura

namespace {

QString Logico(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
// Lengths are compared as integer EMU, so a value read as "215,9" still counts as unchanged if it
// maps to the same EMU.
QVariant Emu(Longitud l) { return QVariant::fromValue(qint64(l.emu())); }

// Atributos de un elemento por escribir. Un valor que no cambió desde que se leyó sale con el
// texto del archivo, en su lugar; uno cambiado toma el lugar del leído con el texto del motor;
// los nuevos van al final. Un elemento leído no gana atributos que dan lo mismo que su ausencia.
class Elemento
{
public:
    // Keeps a reference to the read-back record, so the Elemento must not outlive the
    // EscrituraLeida it was built from.
    explicit Elemento(const EscrituraLeida &e) : m_e(e) {}

    // 'nombres': los atributos de los que sale el valor al leer; los 'canonicos' primeros son
    // los que se escriben si cambia. 'siempre': un elemento nuevo lo escribe aunque sea la omisión.
    void valor(const QStringList &nombres, const QVariant &actual, const QVariant &omision, const QString &texto,
               bool siempre = false, int canonicos = 1)
    {
        // Collects every read attribute that was consumed on reading (tomado) and matches any of
        // the accepted names, ignoring case.
        QList<int> leidos;
        for (int i = 0; i < m_e.atributos.size(); ++i)
            for (const QString &n : nombres)
                if (m_e.atributos[i].tomado && m_e.atributos[i].nombre.compare(n, Qt::CaseInsensitive) == 0)
                    leidos << i;
        if (!leidos.isEmpty()) {
            // When the file carried several aliases, the value counts as unchanged only if every
            // one of them still equals the current value.
            const bool igual = std::all_of(leidos.begin(), leidos.end(), [&](int i) { return m_e.atributos[i].valor == actual; });
            if (igual) {
                // Unchanged: each alias is re-emitted with its original name, raw text, quote
                // character and position.
                for (int i : leidos)
                    m_salida.append({i, m_e.atributos[i].nombre, m_e.atributos[i].crudo, m_e.atributos[i].comillas});
                return;
            }
            // Changed: the canonical names take the place of the first alias read, and the other
            // aliases are dropped. With canonicos 2, both names land at the same position.
            for (int k = 0; k < canonicos; ++k)
                m_salida.append({leidos.first(), nombres[k], EscapaForma(texto), QLatin1Char('"')});
            return;
        }
        // For an attribute that was absent on reading, it is written only when it differs from the
        // default. It is also written when forced, but only for elements not read from a file, so
        // a read element gains no redundant attributes.
        if (actual != omision || (siempre && !m_e.deArchivo))
            for (int k = 0; k < canonicos; ++k)
                m_salida.append({-1, nombres[k], EscapaForma(texto), QLatin1Char('"')});
    }
    void texto(const QString &n, const QString &v, const QString &omision = {}, bool siempre = false)
    {
        valor({n}, v, omision, v, siempre);
    }
    // Name, Left, Top, Width y Height de una vista o banda: siempre se escriben
    template <typename T>
    void nombreYCaja(const T &x)
    {
        // siempre only forces these onto new elements. On a read element that lacked them, they
        // appear only when they differ from the default.
        texto(QStringLiteral("Name"), x.nombre, {}, true);
        unidades(QStringLiteral("Left"), x.izquierda, {}, true);
        unidades(QStringLiteral("Top"), x.arriba, {}, true);
        unidades(QStringLiteral("Width"), x.ancho, {}, true);
        unidades(QStringLiteral("Height"), x.alto, {}, true);
    }
    void unidades(const QString &n, Longitud v, Longitud omision = {}, bool siempre = false)
    {
        // The comparison uses EMU, but the changed text is written in units through NumeroMotor.
        valor({n}, Emu(v), Emu(omision), NumeroMotor(v.unidades()), siempre);
    }
    void mm(const QString &n, Longitud v, Longitud omision, bool siempre = false)
    {
        valor({n}, Emu(v), Emu(omision), NumeroMotor(v.mm()), siempre);
    }
    void numero(const QString &n, double v, double omision) { valor({n}, v, omision, NumeroMotor(v)); }
    void entero(const QString &n, int v, int omision, bool siempre = false)
    {
        // Integers are written with QString::number, not NumeroMotor.
        valor({n}, v, omision, QString::number(v), siempre);
    }
    void logico(const QString &n, bool v, bool omision) { valor({n}, v, omision, Logico(v)); }
    // Atributos que el motor no usa: en su lugar, con su texto crudo si no cambiaron
    void extras(const AtributosExtra &extras)
    {
        for (const auto &x : extras) {
            // Unlike valor, an extra is matched by exact, case-sensitive name, and only against
            // attributes that were not already consumed.
            int i = 0;
            while (i < m_e.atributos.size() && (m_e.atributos[i].tomado || m_e.atributos[i].nombre != x.first))
                ++i;
            // The read value is compared with the extra's string. When they are equal, the
            // original raw text and quotes are kept.
            if (i < m_e.atributos.size() && m_e.atributos[i].valor == QVariant(x.second))
                m_salida.append({i, x.first, m_e.atributos[i].crudo, m_e.atributos[i].comillas});
            else
                m_salida.append({i < m_e.atributos.size() ? i : -1, x.first, EscapaForma(x.second), QLatin1Char('"')});
        }
    }

    QString texto() const
    {
        QList<Salida> l = m_salida;
        // Negative positions sort as INT_MAX so that new attributes follow all read ones. The
        // stable sort keeps call order among new attributes and among aliases sharing one
        // position.
        std::stable_sort(l.begin(), l.end(), [](const Salida &a, const Salida &b) {
            return (a.posicion < 0 ? INT_MAX : a.posicion) < (b.posicion < 0 ? INT_MAX : b.posicion);
        });
        QString r;
        for (const Salida &x : l)
            r += QLatin1Char(' ') + x.nombre + QLatin1Char('=') + x.comillas + x.crudo + x.comillas;
        return r;
    }

private:
    struct Salida
    {
        int posicion;            // en el elemento leído; -1 = nuevo
        QString nombre, crudo;
        QChar comillas;
    };
    const EscrituraLeida &m_e;
    QList<Salida> m_salida;
};

class Escritor
{
public:
    QString s;
    // Line ending used after every tag. EscribeForma replaces it with the one recorded from the
    // source file.
    QString fin = QStringLiteral("\n");

    QString sangria(int nivel) const { return QString(nivel * 2, QLatin1Char(' ')); }
    // Indentation is added only before the first line of the stored XML. Any later lines keep
    // their own whitespace.
    void crudo(int nivel, const QString &xml) { s += sangria(nivel) + xml + fin; }
    // Apertura con sus atributos; sin hijos se cierra en la misma etiqueta
    void abre(int nivel, const QString &clase, const Elemento &e, bool hijos)
    {
        s += sangria(nivel) + QLatin1Char('<') + clase + e.texto() + (hijos ? QLatin1String(">") : QLatin1String("/>")) + fin;
    }
    void cierra(int nivel, const QString &clase) { s += sangria(nivel) + QLatin1String("</") + clase + QLatin1Char('>') + fin; }

    void vista(int nivel, const Vista &v)
    {
        // Views of unknown type are written back verbatim from their stored XML.
        if (v.tipo == TipoVista::Desconocida) {
            crudo(nivel, v.xmlCrudo);
            return;
        }
        // A default-constructed Vista supplies the omission values that decide whether an
        // attribute is redundant.
        const Vista d; // valores por omisión
        // Bar code views force BarType when new, and figures force Shape, even if the value equals
        // the default.
        const bool codigo = v.tipo == TipoVista::CodigoBarras || v.tipo == TipoVista::Codigo2D;
        Elemento e(v.escritura);
        e.nombreYCaja(v);
        e.logico(QStringLiteral("Visible"), v.visible, true);
        e.valor({QStringLiteral("DataSet"), QStringLiteral("DataSetName")}, v.conjunto, QString(), v.conjunto, false, 2);
        e.texto(QStringLiteral("DataField"), v.campo);
        e.texto(QStringLiteral("BarType"), v.tipoBarras, d.tipoBarras, codigo);
        e.texto(QStringLiteral("Expression"), v.expresion);
        e.logico(QStringLiteral("ShowText"), v.muestraTexto, d.muestraTexto);
        e.logico(QStringLiteral("CalcCheckSum"), v.calculaVerificador, d.calculaVerificador);
        e.numero(QStringLiteral("Zoom"), v.zoom, d.zoom);
        e.logico(QStringLiteral("Diagonal"), v.diagonal, d.diagonal);
        e.texto(QStringLiteral("Shape"), v.figura, d.figura, v.tipo == TipoVista::Figura);
        e.texto(QStringLiteral("Font.Name"), v.fuente.nombre, d.fuente.nombre);
        e.entero(QStringLiteral("Font.Height"), v.fuente.alto, d.fuente.alto);
        e.entero(QStringLiteral("Font.Color"), v.fuente.color, d.fuente.color);
        e.entero(QStringLiteral("Font.Style"), v.fuente.estilo, d.fuente.estilo);
        // Alignments are compared as ints but written by their names.
        e.valor({QStringLiteral("HAlign")}, int(v.alineaH), int(d.alineaH), NombreAlineaH(v.alineaH));
        e.valor({QStringLiteral("VAlign")}, int(v.alineaV), int(d.alineaV), NombreAlineaV(v.alineaV));
        e.logico(QStringLiteral("WordWrap"), v.ajustaLineas, d.ajustaLineas);
        e.logico(QStringLiteral("AllowExpressions"), v.permiteExpresiones, d.permiteExpresiones);
        e.texto(QStringLiteral("ExpressionDelimiters"), v.delimitadores, d.delimitadores);
        e.numero(QStringLiteral("GapX"), v.margenX, d.margenX);
        e.numero(QStringLiteral("GapY"), v.margenY, d.margenY);
        e.texto(QStringLiteral("DisplayFormat.DecimalSeparator"), v.formato.separadorDecimal);
        e.texto(QStringLiteral("DisplayFormat.ThousandSeparator"), v.formato.separadorMiles);
        e.texto(QStringLiteral("DisplayFormat.FormatStr"), v.formato.cadena);
        e.texto(QStringLiteral("DisplayFormat.Kind"), v.formato.clase);
        e.logico(QStringLiteral("HideZeros"), v.ocultaCeros, d.ocultaCeros);
        e.entero(QStringLiteral("Rotation"), v.rotacion, d.rotacion);
        e.entero(QStringLiteral("Frame.Typ"), v.marco.lados, d.marco.lados);
        e.numero(QStringLiteral("Frame.Width"), v.marco.ancho, d.marco.ancho);
        e.entero(QStringLiteral("Frame.Color"), v.marco.color, d.marco.color);
        e.texto(QStringLiteral("Frame.Style"), v.marco.estilo, d.marco.estilo);
        // Either alias counts as the fill on reading. When it changes, only "Color" is written,
        // because canonicos defaults to 1.
        e.valor({QStringLiteral("Color"), QStringLiteral("Fill.BackColor")}, int(v.relleno), int(d.relleno),
                QString::number(v.relleno));
        // Image bytes are compared as a QByteArray and written as uppercase hex.
        e.valor({QStringLiteral("Picture.PropData")}, v.datosImagen, QByteArray(),
                QString::fromLatin1(v.datosImagen.toHex().toUpper()));
        e.logico(QStringLiteral("Stretched"), v.estirada, d.estirada);
        e.logico(QStringLiteral("KeepAspectRatio"), v.mantieneProporcion, d.mantieneProporcion);
        e.logico(QStringLiteral("Center"), v.centrada, d.centrada);
        e.extras(v.extras);
        // Any of the four text aliases is accepted. A changed text is written as "Text".
        e.valor({QStringLiteral("Text"), QStringLiteral("Memo.Text"), QStringLiteral("Memo.UTF8W"), QStringLiteral("Memo.UTF8")},
                v.texto, QString(), v.texto);
        if (v.hijosCrudos.isEmpty()) {
            abre(nivel, v.clase, e, false);
        } else {
            // Los hijos van tal como se leyeron, con sus blancos
            abre(nivel, v.clase, e, true);
            // Removes the line ending after '>' so the raw children, which carry their own leading
            // whitespace and indentation, follow it directly.
            s.chop(fin.size());
            s += v.hijosCrudos + QLatin1String("</") + v.clase + QLatin1Char('>') + fin;
        }
    }

    void banda(int nivel, const Banda &b)
    {
        if (b.tipo == TipoBanda::Desconocida) {
            crudo(nivel, b.xmlCrudo);
            return;
        }
        const Banda d;
        Elemento e(b.escritura);
        e.nombreYCaja(b);
        e.entero(QStringLiteral("Columns"), b.columnas, d.columnas);
        // ColumnWidth and ColumnGap default to a zero Longitud.
        e.unidades(QStringLiteral("ColumnWidth"), b.anchoColumna);
        e.unidades(QStringLiteral("ColumnGap"), b.espacioColumna);
        e.valor({QStringLiteral("DataSet"), QStringLiteral("DataSetName")}, b.conjunto, QString(), b.conjunto, false, 2);
        e.entero(QStringLiteral("RowCount"), b.filas, d.filas);
        e.logico(QStringLiteral("PrintOnFirstPage"), b.enPrimeraPagina, d.enPrimeraPagina);
        e.extras(b.extras);
        // A band without views closes in its opening tag, so no separate closing tag is written.
        abre(nivel, b.clase, e, !b.vistas.isEmpty());
        if (b.vistas.isEmpty())
            return;
        for (const Vista &v : b.vistas)
            vista(nivel + 1, v);
        cierra(nivel, b.clase);
    }

    void pagina(int nivel, const Pagina &p)
    {
        const QString clase = QStringLiteral("TfrxReportPage");
        const Pagina d;
        Elemento e(p.escritura);
        // Page size, paper code and margins are forced for new pages.
        e.texto(QStringLiteral("Name"), p.nombre, {}, true);
        e.mm(QStringLiteral("PaperWidth"), p.anchoPapel, d.anchoPapel, true);
        e.mm(QStringLiteral("PaperHeight"), p.altoPapel, d.altoPapel, true);
        e.entero(QStringLiteral("PaperSize"), p.tamanoPapel, d.tamanoPapel, true);
        e.mm(QStringLiteral("LeftMargin"), p.margenIzquierdo, d.margenIzquierdo, true);
        e.mm(QStringLiteral("RightMargin"), p.margenDerecho, d.margenDerecho, true);
        e.mm(QStringLiteral("TopMargin"), p.margenSuperior, d.margenSuperior, true);
        e.mm(QStringLiteral("BottomMargin"), p.margenInferior, d.margenInferior, true);
        // Orientation is compared as a bool and written as poLandscape or poPortrait.
        e.valor({QStringLiteral("Orientation")}, p.horizontal, false,
                p.horizontal ? QStringLiteral("poLandscape") : QStringLiteral("poPortrait"));
        e.entero(QStringLiteral("Columns"), p.columnas, d.columnas);
        e.mm(QStringLiteral("ColumnWidth"), p.anchoColumna, {});
        QStringList posiciones;
        for (Longitud x : p.posicionesColumnas)
            posiciones << NumeroMotor(x.mm());
        // Positions are compared through the ClavePosiciones key but written as millimetres joined
        // by CRLF, for example "0\r\n95.5". EscapaForma turns each break into &#13;&#10;.
        e.valor({QStringLiteral("ColumnPositions.Text")}, ClavePosiciones(p.posicionesColumnas), QString(),
                posiciones.join(QStringLiteral("\r\n")));
        e.extras(p.extras);
        abre(nivel, clase, e, true);
        // Bandas y objetos en el orden en que venían; lo agregado después, al final
        qsizetype ib = 0, iv = 0;
        // Each entry picks the next band (true) or view (false), following the order read. Entries
        // beyond the current list sizes are skipped.
        for (bool esBanda : p.escritura.ordenHijos) {
            if (esBanda && ib < p.bandas.size())
                banda(nivel + 1, p.bandas[ib++]);
            else if (!esBanda && iv < p.vistas.size())
                vista(nivel + 1, p.vistas[iv++]);
        }
        // Bands, then views, added after reading go after everything that was in the recorded
        // order.
        while (ib < p.bandas.size())
            banda(nivel + 1, p.bandas[ib++]);
        while (iv < p.vistas.size())
            vista(nivel + 1, p.vistas[iv++]);
        cierra(nivel, clase);
    }
};

} // namespace

QByteArray EscribeForma(const Plantilla &forma)
{
    Escritor e;
    // The source file's line ending and prologue are reused. Only a form without a prologue gets a
    // standard UTF-8 declaration.
    if (!forma.archivo.finLinea.isEmpty())
        e.fin = forma.archivo.finLinea;
    e.s = forma.archivo.prologo.isEmpty()
              ? QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>") + e.fin
              : forma.archivo.prologo;
    Elemento raiz(forma.escritura);
    // The root element writes only its unused attributes, in their read places.
    raiz.extras(forma.extras);
    e.abre(0, QStringLiteral("TfrxReport"), raiz, true);
    const int total = int(forma.paginas.size() + forma.otros.size());
    int iPag = 0;
    QList<ElementoCrudo> pendientes = forma.otros;
    // Root children are rebuilt slot by slot. A raw element whose posicion equals the slot goes
    // there, and otherwise the next page does. For example, one raw element at posicion 1 and two
    // pages give: page, raw, page.
    for (int pos = 0; pos < total; ++pos) {
        auto it = std::find_if(pendientes.begin(), pendientes.end(), [pos](const ElementoCrudo &c) { return c.posicion == pos; });
        if (it != pendientes.end()) {
            e.crudo(1, it->xml);
            pendientes.erase(it);
        } else if (iPag < forma.paginas.size()) {
            e.pagina(1, forma.paginas[iPag++]);
        }
    }
    // Posiciones fuera de rango (p. ej. se quitaron páginas)
    for (const auto &c : pendientes)
        e.crudo(1, c.xml);
    while (iPag < forma.paginas.size())
        e.pagina(1, forma.paginas[iPag++]);
    // The epilogue follows the closing tag as read. The whole text is encoded as UTF-8 whatever
    // encoding the source used.
    e.s += QLatin1String("</TfrxReport>") + forma.archivo.epilogo;
    return e.s.toUtf8();
}

bool GuardaForma(const Plantilla &forma, const QString &ruta, QString &error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves any existing file untouched.
    QSaveFile f(ruta);
    if (!f.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("No se pudo escribir la forma %1: %2").arg(ruta, f.errorString());
        return false;
    }
    f.write(EscribeForma(forma));
    // commit also fails if the earlier write failed, which is why the write result is not checked
    // separately.
    if (!f.commit()) {
        error = QStringLiteral("No se pudo guardar la forma %1: %2").arg(ruta, f.errorString());
        return false;
    }
    return true;
}
