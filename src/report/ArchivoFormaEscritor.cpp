// Escritura de formas .fr3: el XML con lo desconocido en su lugar
#include "report/ArchivoForma.h"

#include <QSaveFile>

#include <algorithm>
#include <charconv>

// ---------------------------------------------------------------- escritura

namespace {

QString Num(double v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    QString s = QString::fromLatin1(buf, int(r.ptr - buf));
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QString Fijo(double v)
{
    // Longitudes: seis decimales bastan para volver a la misma EMU
    QString s = QString::number(v, 'f', 6);
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

class Escritor
{
public:
    QString s;

    void abre(int nivel, const QString &clase) { s += QString(nivel * 2, QLatin1Char(' ')) + QLatin1Char('<') + clase; }
    void atr(const QString &n, const QString &v) { s += QLatin1Char(' ') + n + QLatin1String("=\"") + EscapaForma(v) + QLatin1Char('"'); }
    void atrU(const QString &n, Longitud l) { atr(n, Fijo(l.unidades())); }
    void atrMm(const QString &n, Longitud l) { atr(n, Fijo(l.mm())); }
    void atrB(const QString &n, bool b) { atr(n, b ? QStringLiteral("True") : QStringLiteral("False")); }
    void extras(const AtributosExtra &e)
    {
        for (const auto &x : e)
            atr(x.first, x.second);
    }
    void cierraVacio() { s += QLatin1String("/>\n"); }
    void cierraAbierto() { s += QLatin1String(">\n"); }
    void fin(int nivel, const QString &clase) { s += QString(nivel * 2, QLatin1Char(' ')) + QLatin1String("</") + clase + QLatin1String(">\n"); }
    void crudo(int nivel, const QString &xml) { s += QString(nivel * 2, QLatin1Char(' ')) + xml + QLatin1Char('\n'); }

    void vista(int nivel, const Vista &v)
    {
        if (v.tipo == TipoVista::Desconocida) {
            crudo(nivel, v.xmlCrudo);
            return;
        }
        const Vista d; // valores por omisión
        abre(nivel, v.clase);
        atr(QStringLiteral("Name"), v.nombre);
        atrU(QStringLiteral("Left"), v.izquierda);
        atrU(QStringLiteral("Top"), v.arriba);
        atrU(QStringLiteral("Width"), v.ancho);
        atrU(QStringLiteral("Height"), v.alto);
        if (!v.visible)
            atrB(QStringLiteral("Visible"), false);
        if (!v.conjunto.isEmpty()) {
            atr(QStringLiteral("DataSet"), v.conjunto);
            atr(QStringLiteral("DataSetName"), v.conjunto);
        }
        if (!v.campo.isEmpty())
            atr(QStringLiteral("DataField"), v.campo);
        if (v.tipo == TipoVista::CodigoBarras || v.tipo == TipoVista::Codigo2D || v.tipoBarras != d.tipoBarras)
            atr(QStringLiteral("BarType"), v.tipoBarras);
        if (!v.expresion.isEmpty())
            atr(QStringLiteral("Expression"), v.expresion);
        if (v.muestraTexto != d.muestraTexto)
            atrB(QStringLiteral("ShowText"), v.muestraTexto);
        if (v.calculaVerificador != d.calculaVerificador)
            atrB(QStringLiteral("CalcCheckSum"), v.calculaVerificador);
        if (v.zoom != d.zoom)
            atr(QStringLiteral("Zoom"), Num(v.zoom));
        if (v.diagonal != d.diagonal)
            atrB(QStringLiteral("Diagonal"), v.diagonal);
        if (v.tipo == TipoVista::Figura || v.figura != d.figura)
            atr(QStringLiteral("Shape"), v.figura);
        if (v.fuente.nombre != d.fuente.nombre)
            atr(QStringLiteral("Font.Name"), v.fuente.nombre);
        if (v.fuente.alto != d.fuente.alto)
            atr(QStringLiteral("Font.Height"), QString::number(v.fuente.alto));
        if (v.fuente.color != d.fuente.color)
            atr(QStringLiteral("Font.Color"), QString::number(v.fuente.color));
        if (v.fuente.estilo != d.fuente.estilo)
            atr(QStringLiteral("Font.Style"), QString::number(v.fuente.estilo));
        if (v.alineaH != d.alineaH)
            atr(QStringLiteral("HAlign"), NombreAlineaH(v.alineaH));
        if (v.alineaV != d.alineaV)
            atr(QStringLiteral("VAlign"), NombreAlineaV(v.alineaV));
        if (v.ajustaLineas != d.ajustaLineas)
            atrB(QStringLiteral("WordWrap"), v.ajustaLineas);
        if (v.permiteExpresiones != d.permiteExpresiones)
            atrB(QStringLiteral("AllowExpressions"), v.permiteExpresiones);
        if (v.delimitadores != d.delimitadores)
            atr(QStringLiteral("ExpressionDelimiters"), v.delimitadores);
        if (v.margenX != d.margenX)
            atr(QStringLiteral("GapX"), Num(v.margenX));
        if (v.margenY != d.margenY)
            atr(QStringLiteral("GapY"), Num(v.margenY));
        if (!v.formato.separadorDecimal.isEmpty())
            atr(QStringLiteral("DisplayFormat.DecimalSeparator"), v.formato.separadorDecimal);
        if (!v.formato.separadorMiles.isEmpty())
            atr(QStringLiteral("DisplayFormat.ThousandSeparator"), v.formato.separadorMiles);
        if (!v.formato.cadena.isEmpty())
            atr(QStringLiteral("DisplayFormat.FormatStr"), v.formato.cadena);
        if (!v.formato.clase.isEmpty())
            atr(QStringLiteral("DisplayFormat.Kind"), v.formato.clase);
        if (v.ocultaCeros)
            atrB(QStringLiteral("HideZeros"), true);
        if (v.rotacion != 0)
            atr(QStringLiteral("Rotation"), QString::number(v.rotacion));
        if (v.marco.lados != d.marco.lados)
            atr(QStringLiteral("Frame.Typ"), QString::number(v.marco.lados));
        if (v.marco.ancho != d.marco.ancho)
            atr(QStringLiteral("Frame.Width"), Num(v.marco.ancho));
        if (v.marco.color != d.marco.color)
            atr(QStringLiteral("Frame.Color"), QString::number(v.marco.color));
        if (v.marco.estilo != d.marco.estilo)
            atr(QStringLiteral("Frame.Style"), v.marco.estilo);
        if (v.relleno != d.relleno)
            atr(QStringLiteral("Color"), QString::number(v.relleno));
        if (!v.datosImagen.isEmpty())
            atr(QStringLiteral("Picture.PropData"), QString::fromLatin1(v.datosImagen.toHex().toUpper()));
        if (v.estirada != d.estirada)
            atrB(QStringLiteral("Stretched"), v.estirada);
        if (v.mantieneProporcion != d.mantieneProporcion)
            atrB(QStringLiteral("KeepAspectRatio"), v.mantieneProporcion);
        if (v.centrada != d.centrada)
            atrB(QStringLiteral("Center"), v.centrada);
        extras(v.extras);
        if (!v.texto.isEmpty())
            atr(QStringLiteral("Text"), v.texto);
        if (v.hijosCrudos.isEmpty()) {
            cierraVacio();
        } else {
            cierraAbierto();
            crudo(nivel + 1, v.hijosCrudos);
            fin(nivel, v.clase);
        }
    }

    void banda(int nivel, const Banda &b)
    {
        if (b.tipo == TipoBanda::Desconocida) {
            crudo(nivel, b.xmlCrudo);
            return;
        }
        abre(nivel, b.clase);
        atr(QStringLiteral("Name"), b.nombre);
        atrU(QStringLiteral("Left"), b.izquierda);
        atrU(QStringLiteral("Top"), b.arriba);
        atrU(QStringLiteral("Width"), b.ancho);
        atrU(QStringLiteral("Height"), b.alto);
        if (b.columnas != 0)
            atr(QStringLiteral("Columns"), QString::number(b.columnas));
        if (!b.anchoColumna.esCero())
            atrU(QStringLiteral("ColumnWidth"), b.anchoColumna);
        if (!b.espacioColumna.esCero())
            atrU(QStringLiteral("ColumnGap"), b.espacioColumna);
        if (!b.conjunto.isEmpty()) {
            atr(QStringLiteral("DataSet"), b.conjunto);
            atr(QStringLiteral("DataSetName"), b.conjunto);
        }
        if (b.filas != 0)
            atr(QStringLiteral("RowCount"), QString::number(b.filas));
        if (!b.enPrimeraPagina)
            atrB(QStringLiteral("PrintOnFirstPage"), false);
        extras(b.extras);
        if (b.vistas.isEmpty()) {
            cierraVacio();
            return;
        }
        cierraAbierto();
        for (const Vista &v : b.vistas)
            vista(nivel + 1, v);
        fin(nivel, b.clase);
    }

    void pagina(int nivel, const Pagina &p)
    {
        const QString clase = QStringLiteral("TfrxReportPage");
        const Pagina d;
        abre(nivel, clase);
        atr(QStringLiteral("Name"), p.nombre);
        atrMm(QStringLiteral("PaperWidth"), p.anchoPapel);
        atrMm(QStringLiteral("PaperHeight"), p.altoPapel);
        atr(QStringLiteral("PaperSize"), QString::number(p.tamanoPapel));
        atrMm(QStringLiteral("LeftMargin"), p.margenIzquierdo);
        atrMm(QStringLiteral("RightMargin"), p.margenDerecho);
        atrMm(QStringLiteral("TopMargin"), p.margenSuperior);
        atrMm(QStringLiteral("BottomMargin"), p.margenInferior);
        if (p.horizontal)
            atr(QStringLiteral("Orientation"), QStringLiteral("poLandscape"));
        if (p.columnas != 0)
            atr(QStringLiteral("Columns"), QString::number(p.columnas));
        if (!p.anchoColumna.esCero())
            atrMm(QStringLiteral("ColumnWidth"), p.anchoColumna);
        if (!p.posicionesColumnas.isEmpty()) {
            QStringList l;
            for (Longitud x : p.posicionesColumnas)
                l << Fijo(x.mm());
            atr(QStringLiteral("ColumnPositions.Text"), l.join(QStringLiteral("\r\n")));
        }
        extras(p.extras);
        cierraAbierto();
        for (const Banda &b : p.bandas)
            banda(nivel + 1, b);
        for (const Vista &v : p.vistas)
            vista(nivel + 1, v);
        fin(nivel, clase);
    }
};

} // namespace

QByteArray EscribeForma(const Plantilla &forma)
{
    Escritor e;
    e.s = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n");
    e.abre(0, QStringLiteral("TfrxReport"));
    e.extras(forma.extras);
    e.cierraAbierto();
    const int total = int(forma.paginas.size() + forma.otros.size());
    int iPag = 0;
    QList<ElementoCrudo> pendientes = forma.otros;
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
    e.fin(0, QStringLiteral("TfrxReport"));
    return e.s.toUtf8();
}

bool GuardaForma(const Plantilla &forma, const QString &ruta, QString &error)
{
    QSaveFile f(ruta);
    if (!f.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("No se pudo escribir la forma %1: %2").arg(ruta, f.errorString());
        return false;
    }
    f.write(EscribeForma(forma));
    if (!f.commit()) {
        error = QStringLiteral("No se pudo guardar la forma %1: %2").arg(ruta, f.errorString());
        return false;
    }
    return true;
}
