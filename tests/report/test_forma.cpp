// Lectura y escritura de formas .fr3
#include "report/ArchivoForma.h"

#include "db/fbTexto.h"

#include "Entorno.h"
#include "ImprimeQt.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Exercises the .fr3 form reader and writer end to end. LeeFormaDeBytes and LeeForma turn XML
// bytes into a Plantilla of pages, bands and views. EscribeForma and GuardaForma turn a Plantilla
// back into bytes, and NumeroMotor formats numbers for writing. Tests read a form, inspect or edit
// the model through the Busca and VistaMod lookups, then often write and reread it, comparing
// models with == and outputs byte by byte. A failed read must leave the Plantilla with no pages
// and a Spanish message that names the file.
QString Formatos() { return Entorno::fuentes() + QStringLiteral("/Formatos/"); }

// Forma como las que escriben instalaciones antiguas: coma decimal, notación científica,
// objetos y atributos que el motor no conoce, guion, banda de grupo
const char *kFormaVieja = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.7" ScriptText.Text="procedure Memo1OnBeforePrint(Sender: TfrxComponent);&#13;&#10;begin&#13;&#10;end;&#13;&#10;begin&#13;&#10;end." Personal="sí">
  <Datasets><item DataSet="frxDBDataset" DataSetName="frxDBDataset"/></Datasets>
  <TfrxDataPage Name="Data" Height="1000" Width="1000"/>
  <TfrxReportPage Name="Page1" PaperWidth="215,9" PaperHeight="2,794E2" PaperSize="1" LeftMargin="4,7625" RightMargin="4.7625" TopMargin="1.27e1" BottomMargin="12,7" Columns="3" ColumnWidth="69,85" ColumnPositions.Text="0&#13;&#10;69,85&#13;&#10;139,7" HGuides.Text="">
    <TfrxPageHeader Name="PageHeader1" Height="22,67718" Left="0" Top="18,89765" Width="778,58323" PrintOnFirstPage="False">
      <TfrxMemoView Name="Memo9" Left="0" Top="0" Width="200" Height="18" Text="Página [Page#] de [TotalPages#]"/>
    </TfrxPageHeader>
    <TfrxGroupHeader Name="GroupHeader1" Height="20" Top="40" Condition="frxDBDataset.&#34;clave&#34;"><TfrxMemoView Name="Memo8" Text="x"/></TfrxGroupHeader>
    <TfrxMasterData Name="MasterData1" Height="9,6E1" Left="0" Top="64,25201" Width="264" Columns="1" DataSet="frxDBDataset" DataSetName="frxDBDataset" RowCount="0" Stretched="True">
      <TfrxMemoView Name="Memo1" Left="3,77953" Top="1,5E0" Width="2,5E2" Height="30" OnBeforePrint="Memo1OnBeforePrint" DisplayFormat.DecimalSeparator="," DisplayFormat.FormatStr="%2.2n" DisplayFormat.Kind="fkNumeric" Font.Charset="1" Font.Color="255" Font.Height="-13" Font.Name="Tahoma" Font.Style="3" Frame.Typ="[ftLeft,ftBottom]" Frame.Width="0,5" HAlign="haRight" VAlign="vaCenter" Rotation="90" HideZeros="True" Text="Precio: [frxDBDataset.&#34;precio&#34;] MXN">
        <Highlight Font.Color="255" Condition="Value &#60; 0"/>
      </TfrxMemoView>
      <TfrxRichView Name="Rich1" Left="10" Top="40" Width="100" Height="20" RichEdit="{\rtf1 hola}"/>
      <TfrxBarCodeView Name="BarCode1" Left="4" Top="50" Width="150" Height="40" BarType="bcCodeEAN13" CalcCheckSum="True" Expression="&#60;frxDBDataset.&#34;clave&#34;&#62;" ShowText="False" Zoom="1,5" Text="750100000000"/>
      <TfrxLineView Name="Line1" Left="0" Top="95" Width="252" Height="0" Frame.Typ="4" Frame.Color="8421504"/>
      <TfrxPictureView Name="Picture1" Left="200" Top="50" Width="40" Height="40" Picture.PropData="0954506E67496D61676589504E47" KeepAspectRatio="False"/>
    </TfrxMasterData>
    <TfrxShapeView Name="Shape1" Left="0" Top="0" Width="10" Height="10" Shape="skEllipse" Color="16776960"/>
  </TfrxReportPage>
  <TfrxDialogPage Name="Dialogo" Width="300" Height="200"/>
</TfrxReport>
)";

// Wraps LeeFormaDeBytes so tests get the model by value. It uses EXPECT rather than ASSERT because
// gtest's ASSERT macros only compile in functions returning void. On a failed read it still
// returns whatever p holds, and the test carries on with the message logged.
Plantilla Lee(const QByteArray &bytes, QStringList *avisos = nullptr)
{
    Plantilla p;
    QString error;
    EXPECT_TRUE(LeeFormaDeBytes(bytes, p, error, avisos)) << error.toStdString();
    return p;
}

// Searches each page's band views first and then the page's own views, returning the first view
// whose nombre matches, or nullptr. The pointer aims into p, so it is valid only while p is alive
// and unchanged.
const Vista *Busca(const Plantilla &p, const QString &nombre)
{
    for (const Pagina &pg : p.paginas) {
        for (const Banda &b : pg.bandas)
            for (const Vista &v : b.vistas)
                if (v.nombre == nombre)
                    return &v;
        for (const Vista &v : pg.vistas)
            if (v.nombre == nombre)
                return &v;
    }
    return nullptr;
}

} // namespace

// Decimal comma, decimal point and exponent forms must all parse. PaperHeight "2,794E2" gives
// 279.4 mm, TopMargin "1.27e1" gives 12.7 mm, and the band Height "9,6E1" gives 96 units. Page
// sizes and margins compare in millimetres, while band and view geometry compare in raw units.
TEST(LecturaForma, NumerosConComaPuntoYNotacionCientifica)
{
    QStringList avisos;
    const Plantilla p = Lee(kFormaVieja, &avisos);
    ASSERT_EQ(p.paginas.size(), 1);
    const Pagina &pg = p.paginas[0];
    EXPECT_EQ(pg.anchoPapel, Longitud::deMm(215.9));
    EXPECT_EQ(pg.altoPapel, Longitud::deMm(279.4));
    EXPECT_EQ(pg.margenIzquierdo, Longitud::deMm(4.7625));
    EXPECT_EQ(pg.margenDerecho, Longitud::deMm(4.7625));
    EXPECT_EQ(pg.margenSuperior, Longitud::deMm(12.7));
    EXPECT_EQ(pg.columnas, 3);
    EXPECT_EQ(pg.anchoColumna, Longitud::deMm(69.85));
    ASSERT_EQ(pg.posicionesColumnas.size(), 3);
    EXPECT_EQ(pg.posicionesColumnas[2], Longitud::deMm(139.7));
    // Bands keep file order: page header, group header, then master data. So the master band is
    // index 2, and index 0 is the header with PrintOnFirstPage="False".
    ASSERT_EQ(pg.bandas.size(), 3);
    const Banda &m = pg.bandas[2];
    EXPECT_EQ(m.tipo, TipoBanda::DatosMaestros);
    EXPECT_EQ(m.alto, Longitud::deUnidades(96));
    EXPECT_EQ(m.conjunto, "frxDBDataset");
    EXPECT_FALSE(pg.bandas[0].enPrimeraPagina);

    const Vista *memo = Busca(p, "Memo1");
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->izquierda, Longitud::deUnidades(3.77953));
    EXPECT_EQ(memo->arriba, Longitud::deUnidades(1.5));
    EXPECT_EQ(memo->ancho, Longitud::deUnidades(250));
    // The &#34; entities in the attribute come out as plain double quotes in texto.
    EXPECT_EQ(memo->texto, "Precio: [frxDBDataset.\"precio\"] MXN");
    EXPECT_EQ(memo->formato.clase, "fkNumeric");
    EXPECT_EQ(memo->formato.cadena, "%2.2n");
    EXPECT_EQ(memo->formato.separadorDecimal, ",");
    EXPECT_TRUE(memo->ocultaCeros);
    EXPECT_EQ(memo->fuente.nombre, "Tahoma");
    EXPECT_EQ(memo->fuente.estilo, 3);
    EXPECT_EQ(memo->fuente.color, 255);
    // Frame.Typ in set notation "[ftLeft,ftBottom]" must become the two side flags combined.
    EXPECT_EQ(memo->marco.lados, MarcoIzquierdo | MarcoAbajo);
    EXPECT_DOUBLE_EQ(memo->marco.ancho, 0.5);
    EXPECT_EQ(memo->alineaH, AlineaH::Derecha);
    EXPECT_EQ(memo->alineaV, AlineaV::Centro);
    EXPECT_EQ(memo->rotacion, 90);
    // Atributo desconocido y elemento hijo desconocido se conservan
    EXPECT_TRUE(memo->extras.contains(qMakePair(QStringLiteral("OnBeforePrint"), QStringLiteral("Memo1OnBeforePrint"))));
    EXPECT_TRUE(memo->hijosCrudos.contains("<Highlight")) << memo->hijosCrudos.toStdString();

    // Expression keeps the entity-decoded text with its angle brackets and quotes. CalcCheckSum
    // and ShowText map to booleans, and Zoom "1,5" maps to 1.5.
    const Vista *barras = Busca(p, "BarCode1");
    ASSERT_TRUE(barras);
    EXPECT_EQ(barras->tipo, TipoVista::CodigoBarras);
    EXPECT_EQ(barras->tipoBarras, "bcCodeEAN13");
    EXPECT_EQ(barras->expresion, "<frxDBDataset.\"clave\">");
    EXPECT_TRUE(barras->calculaVerificador);
    EXPECT_FALSE(barras->muestraTexto);
    EXPECT_DOUBLE_EQ(barras->zoom, 1.5);

    const Vista *imagen = Busca(p, "Picture1");
    ASSERT_TRUE(imagen);
    // Picture.PropData is stored as hex text; only the bytes that bytesImagen() yields after
    // decoding are checked.
    EXPECT_EQ(imagen->bytesImagen(), QByteArray("\x89PNG"));
    EXPECT_FALSE(imagen->mantieneProporcion);

    const Vista *figura = Busca(p, "Shape1");
    ASSERT_TRUE(figura);
    EXPECT_EQ(figura->figura, "skEllipse");
    // The Color integer 16776960 is 0xFFFF00 and must come out as QColor(0, 255, 255). So the low
    // byte is red and the high byte is blue.
    EXPECT_EQ(AColorQt(figura->relleno), QColor(0, 0xFF, 0xFF));
}

// Objects the engine does not handle must produce a warning naming their class or page name, yet
// stay in the model so they can be written back.
TEST(LecturaForma, LoDesconocidoSeOmiteConAvisoYSeConserva)
{
    QStringList avisos;
    const Plantilla p = Lee(kFormaVieja, &avisos);
    const QString todos = avisos.join('\n');
    EXPECT_TRUE(todos.contains("TfrxRichView")) << todos.toStdString();
    EXPECT_TRUE(todos.contains("Dialogo")) << todos.toStdString();
    // Las bandas de grupo y el guion ya los entiende el motor: sin aviso al leer
    EXPECT_FALSE(todos.contains("TfrxGroupHeader")) << todos.toStdString();
    EXPECT_FALSE(todos.contains("guion")) << todos.toStdString();
    // value(0) returns a default Pagina when the list is empty, so the loop does nothing instead
    // of indexing out of range.
    bool grupo = false;
    for (const Banda &b : p.paginas.value(0).bandas)
        grupo = grupo || b.tipo == TipoBanda::EncabezadoGrupo;
    EXPECT_TRUE(grupo);
    const Vista *rich = Busca(p, "Rich1");
    ASSERT_TRUE(rich);
    // Rich1 is kept as a view of unknown type rather than dropped.
    EXPECT_EQ(rich->tipo, TipoVista::Desconocida);
    EXPECT_EQ(p.otros.size(), 3); // Datasets, TfrxDataPage, TfrxDialogPage
}

TEST(LecturaForma, BytesWindows1252SeLeenSinRechazar)
{
    const QString texto = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><TfrxReportPage Name=\"P\">"
        "<TfrxMasterData Name=\"M\" Height=\"10\"><TfrxMemoView Name=\"Memo1\" Text=\"Lápiz € año – “ok”\"/>"
        "<TfrxMemoView Name=\"Memo2\" Memo.UTF8=\"%1\"/></TfrxMasterData></TfrxReportPage></TfrxReport>");
    // Memo.UTF8 lleva los bytes UTF-8 dentro de un archivo Windows-1252
    const QString utf8ComoAnsi = FbTexto::deCp1252(QStringLiteral("Señal").toUtf8());
    // The UTF-8 bytes of "Señal" were first read as cp1252 characters. Converting the whole text
    // to cp1252 therefore puts those original UTF-8 bytes back inside Memo.UTF8, and the reader
    // must decode them as UTF-8.
    const QByteArray bytes = FbTexto::aCp1252(texto.arg(utf8ComoAnsi));
    ASSERT_TRUE(bytes.contains('\xE1')); // 'á' de un solo byte: no es UTF-8
    const Plantilla p = Lee(bytes);
    ASSERT_TRUE(Busca(p, "Memo1"));
    EXPECT_EQ(Busca(p, "Memo1")->texto, QStringLiteral("Lápiz € año – “ok”"));
    EXPECT_EQ(Busca(p, "Memo2")->texto, QStringLiteral("Señal"));
}

// Each malformed input must fail with a message that starts with the file name passed as fifth
// argument. The message must also contain a phrase specific to the fault, e.g. "vacío" for empty
// or whitespace-only input, or "TfrxReport" when the root is another element.
TEST(LecturaForma, ArchivoDanadoDaErrorEnEspanol)
{
    struct Caso
    {
        const char *nombre;
        QByteArray bytes;
        const char *esperado;
    };
    const Caso casos[] = {
        {"vacío", "", "vacío"},
        {"sólo blancos", "  \n ", "vacío"},
        {"truncado", "<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage Name=\"P\"><TfrxMasterData", "no se puede leer"},
        {"sin cerrar", "<TfrxReport><TfrxReportPage Name=\"P\">", "termina antes de tiempo"},
        {"etiquetas cruzadas", "<TfrxReport><TfrxReportPage></TfrxReport></TfrxReportPage>", "XML no válido"},
        {"otra raíz", "<?xml version=\"1.0\"?><Report><Page/></Report>", "TfrxReport"},
        {"no es XML", "PK\x03\x04\x00\x00binario", "XML no válido"},
        {"atributo sin comillas", "<TfrxReport><TfrxReportPage Name=P/></TfrxReport>", "XML no válido"},
    };
    for (const Caso &c : casos) {
        Plantilla p;
        // Seeds a page before the read, so the check below proves that a failed read clears the
        // output instead of leaving it untouched or half filled.
        p.paginas.append(Pagina{});
        QString error;
        EXPECT_FALSE(LeeFormaDeBytes(c.bytes, p, error, nullptr, "rota.fr3")) << c.nombre;
        EXPECT_TRUE(error.startsWith("La forma rota.fr3 no se puede leer")) << c.nombre << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.esperado))) << c.nombre << ": " << error.toStdString();
        EXPECT_TRUE(p.paginas.isEmpty()) << c.nombre; // nunca media forma
    }
    Plantilla p;
    QString error;
    // A path that doesn't exist gets its own message, distinct from the unreadable-form one,
    // quoting the path as given.
    EXPECT_FALSE(LeeForma("/no/existe/Anaquel.fr3", p, error));
    EXPECT_EQ(error, "No se encontró la forma /no/existe/Anaquel.fr3.");
}

// For each shipped form and kFormaVieja, reading, writing and rereading must give an equal model.
// Writing the reread model must repeat the exact bytes, so the writer reaches a fixed point after
// one pass.
TEST(EscrituraForma, IdaYVueltaDaElMismoModeloYConservaLoDesconocido)
{
    QStringList archivos;
    for (const QString &f : QDir(Formatos()).entryList({"*.fr3"}, QDir::Files))
        archivos << Formatos() + f;
    // The sample folder is expected to hold exactly four forms; adding or removing one there
    // breaks this count.
    ASSERT_EQ(archivos.size(), 4);
    QList<QByteArray> fuentes;
    for (const QString &a : archivos) {
        QFile f(a);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        fuentes << f.readAll();
    }
    fuentes << QByteArray(kFormaVieja);
    for (const QByteArray &original : fuentes) {
        const Plantilla a = Lee(original);
        const QByteArray escrito = EscribeForma(a);
        const Plantilla b = Lee(escrito);
        // The written bytes are printed on mismatch to show what the writer produced.
        EXPECT_TRUE(a == b) << escrito.toStdString();
        // Escribir lo leído otra vez da los mismos bytes
        EXPECT_EQ(EscribeForma(b), escrito);
        // If the source used the &#34; entity, the output must use it too.
        EXPECT_TRUE(escrito.contains("&#34;") || !original.contains("&#34;"));
    }
    // Fragments must reappear with their original text. These include unknown objects and pages,
    // unknown attributes and child elements, an unknown root attribute, and an empty HGuides.Text.
    const QByteArray escrito = EscribeForma(Lee(kFormaVieja));
    for (const char *debe : {"<TfrxRichView Name=\"Rich1\"", "RichEdit=\"{\\rtf1 hola}\"", "<TfrxGroupHeader Name=\"GroupHeader1\"",
                             "Condition=\"frxDBDataset.&#34;clave&#34;\"", "<Highlight Font.Color=\"255\"",
                             "OnBeforePrint=\"Memo1OnBeforePrint\"", "<TfrxDialogPage Name=\"Dialogo\"", "<TfrxDataPage Name=\"Data\"",
                             "Personal=\"sí\"", "HGuides.Text=\"\"", "Stretched=\"True\""})
        EXPECT_TRUE(escrito.contains(debe)) << debe;
    // El orden de los hijos de la raíz se respeta
    EXPECT_LT(escrito.indexOf("<Datasets"), escrito.indexOf("<TfrxDataPage"));
    EXPECT_LT(escrito.indexOf("<TfrxDataPage"), escrito.indexOf("<TfrxReportPage"));
    EXPECT_LT(escrito.indexOf("<TfrxReportPage"), escrito.indexOf("<TfrxDialogPage"));
}

// Edits a read model by adding a barcode view with PNG bytes and moving a margin. It saves the
// model to a fresh path and rereads it, expecting an equal model and the same image bytes.
TEST(EscrituraForma, UnCambioDelModeloSeGuardaYSeLee)
{
    const QString ruta = Entorno::rutaNueva("forma", ".fr3");
    Plantilla p = Lee(kFormaVieja);
    // Index 2 is the master data band of kFormaVieja, as in the first test.
    Banda &m = p.paginas[0].bandas[2];
    Vista nueva;
    nueva.tipo = TipoVista::CodigoBarras;
    nueva.clase = "TfrxBarCodeView";
    nueva.nombre = "BarCode2";
    nueva.tipoBarras = "bcCodeQR";
    nueva.expresion = "<frxDBDataset.\"clave\">";
    nueva.izquierda = Longitud::deMm(10);
    nueva.ancho = Longitud::deMm(20.5);
    nueva.alto = Longitud::deMm(20.5);
    nueva.ponImagenPng("\x89PNG");
    m.vistas.append(nueva);
    p.paginas[0].margenIzquierdo = Longitud::deMm(3.3);
    QString error;
    ASSERT_TRUE(GuardaForma(p, ruta, error)) << error.toStdString();
    Plantilla leida;
    ASSERT_TRUE(LeeForma(ruta, leida, error)) << error.toStdString();
    EXPECT_TRUE(leida == p);
    EXPECT_EQ(Busca(leida, "BarCode2")->bytesImagen(), QByteArray("\x89PNG"));
    QFile::remove(ruta);
}

// Medidas sin sentido y anidación profunda: aviso que nombra el atributo, o error, nunca un cuelgue
TEST(LecturaForma, MedidasFueraDeRangoYAnidacionProfunda)
{
    // Each out-of-range value (huge, negative, NaN, infinite or overflow-sized) must be replaced
    // by the model's default and reported by attribute name. It must not be stored, and it must
    // not crash the reader.
    const QByteArray forma = R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="1E300" PaperHeight="-5" Columns="100000" ColumnWidth="nan">
<TfrxMasterData Name="M" Height="50" Width="200" ColumnGap="1e300" Columns="3" RowCount="2147483647">
<TfrxMemoView Name="T" Left="2147483647" Top="inf" Width="100" Height="20" Font.Height="-2147483648" Zoom="1e308" Text="x"/>
</TfrxMasterData></TfrxReportPage></TfrxReport>)";
    QStringList avisos;
    const Plantilla p = Lee(forma, &avisos);
    ASSERT_EQ(p.paginas.size(), 1);
    const Pagina &pg = p.paginas[0];
    // Comparing against a default-constructed Pagina keeps the test independent of the actual
    // default paper size.
    EXPECT_EQ(pg.anchoPapel, Pagina{}.anchoPapel);
    EXPECT_EQ(pg.altoPapel, Pagina{}.altoPapel);
    // Columns="100000" on the page falls back to 0, while the band's Columns="3" is acceptable.
    EXPECT_EQ(pg.columnas, 0);
    ASSERT_EQ(pg.bandas.size(), 1);
    EXPECT_EQ(pg.bandas[0].espacioColumna, Longitud());
    EXPECT_EQ(pg.bandas[0].filas, 0);
    const Vista *t = Busca(p, "T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->izquierda, Longitud());
    EXPECT_EQ(t->fuente.alto, Vista{}.fuente.alto);
    // Zoom "1e308" falls back to 1.
    EXPECT_EQ(t->zoom, 1);
    const QString todos = avisos.join('\n');
    for (const char *atributo : {"PaperWidth", "PaperHeight", "Columns", "ColumnWidth", "ColumnGap", "RowCount", "Left",
                                 "Top", "Font.Height", "Zoom"})
        EXPECT_TRUE(todos.contains(QString::fromUtf8(atributo))) << atributo << "\n" << todos.toStdString();

    // 30,000 niveles dentro de un objeto que se conserva sin usar
    QByteArray honda = "<TfrxReport><TfrxReportPage Name=\"P\"><Raro>";
    // Builds 30000 nested elements inside an unknown element. The reader must stop with an error
    // that mentions levels, not hang or crash, and must leave q without pages.
    for (int i = 0; i < 30000; ++i)
        honda += "<a>";
    for (int i = 0; i < 30000; ++i)
        honda += "</a>";
    honda += "</Raro></TfrxReportPage></TfrxReport>";
    Plantilla q;
    QString error;
    EXPECT_FALSE(LeeFormaDeBytes(honda, q, error, nullptr, "honda.fr3"));
    EXPECT_TRUE(error.contains(QStringLiteral("niveles"))) << error.toStdString();
    EXPECT_TRUE(q.paginas.isEmpty());
}


// ---------------------------------------------------------------- fidelidad al guardar

namespace {

// Reads a whole file. A failed open is recorded as a test failure and yields empty bytes, so the
// caller keeps running.
QByteArray Bytes(const QString &ruta)
{
    QFile f(ruta);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << ruta.toStdString();
    return f.readAll();
}

// conserva.fr3 is the sample used for the byte-exact and single-change saving checks.
QString Conserva() { return Entorno::fuentes() + QStringLiteral("/tests/report/formas/conserva.fr3"); }

// Números de las líneas que difieren (los dos textos con el mismo número de líneas)
QList<int> LineasDistintas(const QByteArray &a, const QByteArray &b)
{
    // Returns zero-based indices of differing lines, comparing only up to the shorter list; a line
    // count mismatch is reported by the EXPECT_EQ. Splitting on '\n' leaves any '\r' in each line,
    // so CRLF differences still count.
    const QList<QByteArray> la = a.split('\n'), lb = b.split('\n');
    EXPECT_EQ(la.size(), lb.size());
    QList<int> r;
    for (int i = 0; i < std::min(la.size(), lb.size()); ++i)
        if (la[i] != lb[i])
            r << i;
    return r;
}

// Atributos de la etiqueta de apertura de una línea, con su texto crudo y en orden
QList<QPair<QString, QString>> AtributosDeLinea(const QByteArray &linea)
{
    // Captures the name (word characters, dots, colons), the quote used, and the raw value up to
    // the matching quote; the lazy match stops each value at its own closing quote. Only text up
    // to the first '>' is searched. When the line has none, indexOf gives -1, left(0) is empty,
    // and no attributes are returned.
    static const QRegularExpression re(QStringLiteral("\\s([\\w.:]+)=([\"'])(.*?)\\2"));
    QList<QPair<QString, QString>> r;
    const QString t = QString::fromUtf8(linea);
    for (auto it = re.globalMatch(t.left(t.indexOf(QLatin1Char('>')) + 1)); it.hasNext();) {
        const auto m = it.next();
        r.append({m.captured(1), m.captured(3)});
    }
    return r;
}

// Mutable counterpart of Busca with the same search order. When the name is missing, it records a
// failure and returns a function-local static Vista, because a reference must point at something;
// edits then land in that shared object.
Vista &VistaMod(Plantilla &p, const QString &nombre)
{
    for (Pagina &pg : p.paginas) {
        for (Banda &b : pg.bandas)
            for (Vista &v : b.vistas)
                if (v.nombre == nombre)
                    return v;
        for (Vista &v : pg.vistas)
            if (v.nombre == nombre)
                return v;
    }
    ADD_FAILURE() << "no está " << nombre.toStdString();
    static Vista nada;
    return nada;
}

} // namespace

// Abrir y guardar sin cambiar nada deja el archivo igual, byte a byte: números con coma, "-0",
// "1.50000", ligas a conjuntos que el programa no conoce, comillas sencillas, entidades,
// objetos desconocidos con comentarios, el orden de atributos y objetos, CRLF
TEST(EscrituraForma, SinCambiosCadaArchivoSeEscribeIgual)
{
    // Cases cover the shipped forms, the test forms, and three variants of conserva.fr3. The
    // variants use CRLF line endings, have no trailing newline, or start with a UTF-8 byte order
    // mark, and each must be reproduced exactly.
    QList<QPair<QString, QByteArray>> casos;
    const QString formas = Entorno::fuentes() + QStringLiteral("/tests/report/formas/");
    for (const QString &f : QDir(Formatos()).entryList({"*.fr3"}, QDir::Files))
        casos.append({f, Bytes(Formatos() + f)});
    for (const QString &f : QDir(formas).entryList({"*.fr3"}, QDir::Files))
        casos.append({f, Bytes(formas + f)});
    const QByteArray conserva = Bytes(Conserva());
    // Checks that the sample still holds a comma decimal and a dataset link, which the byte-exact
    // check relies on.
    ASSERT_TRUE(conserva.contains("Left=\"4,5\"") && conserva.contains("DataSet=\"Precios\""));
    casos.append({"conserva.fr3 con CRLF", QByteArray(conserva).replace("\n", "\r\n")});
    casos.append({"sin salto final", conserva.trimmed()});
    casos.append({"con marca UTF-8", "\xEF\xBB\xBF" + conserva});
    for (const auto &c : casos) {
        SCOPED_TRACE(c.first.toStdString());
        const Plantilla leida = Lee(c.second);
        const QByteArray escrito = EscribeForma(leida);
        // Compares as std::string, so gtest prints both texts on mismatch.
        EXPECT_EQ(escrito.toStdString(), c.second.toStdString());
        EXPECT_TRUE(Lee(escrito) == leida);
    }
}

// Un cambio del modelo toca sólo su atributo: los demás números y ligas del objeto y el resto del
// archivo quedan como se leyeron; lo cambiado se escribe como el motor (punto decimal, 15 cifras)
TEST(EscrituraForma, SoloLoCambiadoSeReescribe)
{
    // Each case names the object whose line must change, a mutation of the model, and the
    // attributes expected on that line afterward. An empty list means the file must come out
    // unchanged.
    struct Caso
    {
        const char *nombre;
        QString elemento;                               // Name de la línea que cambia
        std::function<void(Plantilla &)> cambio;
        QList<QPair<QString, QString>> esperados;       // atributo y texto nuevo; texto nulo = ya no está
    };
    const Longitud mm1 = Longitud::deMm(1);
    // The cases show the writer's rules. Assigning the value already read changes nothing. New
    // text replaces Memo.UTF8W with an escaped Text. Setting the fill drops Fill.BackColor in
    // favour of Color. A new dataset rewrites both DataSet and DataSetName. A 5 mm band height is
    // written as 18.8976377952756.
    const QList<Caso> casos = {
        {"objeto movido", "MemoPrecio",
         [&](Plantilla &p) {
             Vista &v = VistaMod(p, "MemoPrecio");
             v.izquierda += mm1;
             // Top moves by two millimetres. The expected Left and Top are the new values written
             // with a point and 15 significant digits.
             v.arriba += mm1 * qint64(2);
         },
         {{"Left", "8.27958005249344"}, {"Top", "9.05910761154856"}}},
        {"mismo valor calculado otra vez", "MemoPrecio",
         [](Plantilla &p) { VistaMod(p, "MemoPrecio").izquierda = Longitud::deUnidades(4.5); }, {}},
        {"campo de la liga", "MemoPrecio", [](Plantilla &p) { VistaMod(p, "MemoPrecio").campo = "Precio2"; },
         {{"DataField", "Precio2"}}},
        {"conjunto de la banda", "MasterData1",
         [](Plantilla &p) { p.paginas[0].bandas[0].conjunto = "Articulos"; },
         {{"DataSet", "Articulos"}, {"DataSetName", "Articulos"}}},
        {"marco", "MemoPrecio", [](Plantilla &p) { VistaMod(p, "MemoPrecio").marco.lados = MarcoTodos; },
         {{"Frame.Typ", "15"}}},
        {"texto de Memo.UTF8W", "MemoNombre", [](Plantilla &p) { VistaMod(p, "MemoNombre").texto = "Otro \"texto\""; },
         {{"Text", "Otro &#34;texto&#34;"}, {"Memo.UTF8W", QString()}}},
        {"margen nuevo en un objeto leído", "MemoNombre", [](Plantilla &p) { VistaMod(p, "MemoNombre").margenX = 0.25; },
         {{"GapX", "0.25"}}},
        {"relleno de Fill.BackColor", "MemoNota", [](Plantilla &p) { VistaMod(p, "MemoNota").relleno = ColorBlanco; },
         {{"Color", "16777215"}, {"Fill.BackColor", QString()}}},
        {"rotación", "MemoNota", [](Plantilla &p) { VistaMod(p, "MemoNota").rotacion = 0; }, {{"Rotation", "0"}}},
        {"zoom", "Codigo", [](Plantilla &p) { VistaMod(p, "Codigo").zoom = 2.25; }, {{"Zoom", "2.25"}}},
        {"margen de la página", "Page1", [](Plantilla &p) { p.paginas[0].margenDerecho = Longitud::deMm(7.5); },
         {{"RightMargin", "7.5"}}},
        {"alto de banda", "Pie", [](Plantilla &p) { p.paginas[0].bandas[2].alto = Longitud::deMm(5); },
         {{"Height", "18.8976377952756"}}},
    };
    const QByteArray original = Bytes(Conserva());
    const QList<QByteArray> lineas = original.split('\n');
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case rereads the same original bytes, so mutations never accumulate between cases.
        Plantilla p = Lee(original);
        c.cambio(p);
        const QByteArray escrito = EscribeForma(p);
        // First checks that the written file reads back as the mutated model. Then it checks that
        // exactly one line differs and that the line belongs to the named object.
        EXPECT_TRUE(Lee(escrito) == p) << "se lee lo que se cambió";
        const QList<int> distintas = LineasDistintas(original, escrito);
        if (c.esperados.isEmpty()) {
            EXPECT_TRUE(distintas.isEmpty());
            continue;
        }
        ASSERT_EQ(distintas.size(), 1) << escrito.toStdString();
        const QByteArray antes = lineas[distintas[0]], despues = escrito.split('\n')[distintas[0]];
        EXPECT_TRUE(antes.contains("Name=\"" + c.elemento.toUtf8() + "\"")) << antes.toStdString();
        // Cada atributo: el esperado, o el mismo texto y lugar que tenía
        auto a = AtributosDeLinea(antes), d = AtributosDeLinea(despues);
        // Patches the before list into what the after list should be. Attributes expected absent
        // must be missing from d. Others must carry the new text in d, then replace their old
        // entry in a, or be inserted at the index they hold in d.
        for (const auto &e : c.esperados) {
            const auto enD = std::find_if(d.begin(), d.end(), [&](const auto &x) { return x.first == e.first; });
            if (e.second.isNull()) {
                EXPECT_EQ(enD, d.end()) << e.first.toStdString();
                continue;
            }
            ASSERT_NE(enD, d.end()) << e.first.toStdString() << "\n" << despues.toStdString();
            EXPECT_EQ(enD->second, e.second) << e.first.toStdString();
            const auto enA = std::find_if(a.begin(), a.end(), [&](const auto &x) { return x.first == e.first; });
            if (enA != a.end())
                *enA = *enD;
            else
                a.insert(enD - d.begin(), *enD);
            // Entries no longer in d, such as a dropped Memo.UTF8W or Fill.BackColor, are then
            // removed from a.
            a.removeIf([&](const auto &x) { return !std::any_of(d.begin(), d.end(), [&](const auto &y) { return y.first == x.first; }); });
        }
        // After patching, a must equal d exactly, proving every other attribute kept its raw text
        // and its position.
        EXPECT_EQ(a, d) << "los demás atributos siguen iguales y en su lugar\n" << antes.toStdString() << "\n" << despues.toStdString();
    }
}

// NumeroMotor writes at most 15 significant digits with a point: 0.1+0.2 prints "0.3" and 1.0/3
// prints fifteen 3s. Negative zero prints "0". Exponent form starts below 0.00001, and above 15
// integer digits: 123456789012345 stays plain, but 1234567890123456 becomes "1.23456789012346E15"
// and 1.5e20 becomes "1.5E20".
TEST(EscrituraForma, NumerosComoLosEscribeElMotor)
{
    const QList<QPair<double, const char *>> casos = {
        {0, "0"},           {-0.0, "0"},           {4.5, "4.5"},         {-4.5, "-4.5"},
        {250, "250"},       {0.1 + 0.2, "0.3"},    {1.0 / 3, "0.333333333333333"},
        {37.79527559055118, "37.7952755905512"},   {0.00001, "0.00001"}, {0.000001, "1E-6"},
        {-0.0000015, "-1.5E-6"},                   {123456789012345.0, "123456789012345"},
        {1.5e20, "1.5E20"}, {1234567890123456.0, "1.23456789012346E15"}, {100, "100"}, {0.05, "0.05"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(NumeroMotor(c.first), QString::fromLatin1(c.second)) << c.second;
}

// Un archivo Windows-1252 se guarda en UTF-8: el texto de Memo.UTF8 pasa a Text y lo demás del
// objeto sigue con su texto; atributos repetidos en otra caja no se escriben dos veces
TEST(EscrituraForma, Windows1252YAtributosRepetidosSeGuardanLegibles)
{
    // The file declares windows-1252 and holds both Left and left. XML names are case-sensitive,
    // so these are two attributes, and the model takes Left "4,5" as 4.5 units.
    const QString texto = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?><TfrxReport><TfrxReportPage Name=\"P\">"
        "<TfrxMasterData Name=\"M\" Height=\"10\"><TfrxMemoView Name=\"Memo1\" Left=\"4,5\" left=\"7\" Text=\"Lápiz\"/>"
        "<TfrxMemoView Name=\"Memo2\" Memo.UTF8=\"%1\" Font.Height=\"-16,0\" Frame.Typ=\"[ftTop]\"/></TfrxMasterData>"
        "</TfrxReportPage></TfrxReport>");
    // Same construction as the reading test: Memo.UTF8 ends up holding the UTF-8 bytes of "Señal"
    // once the text is converted to cp1252.
    const QByteArray bytes = FbTexto::aCp1252(texto.arg(FbTexto::deCp1252(QStringLiteral("Señal").toUtf8())));
    const Plantilla leida = Lee(bytes);
    const QByteArray escrito = EscribeForma(leida);
    const Plantilla otra = Lee(escrito);
    EXPECT_TRUE(otra == leida);
    EXPECT_EQ(Busca(otra, "Memo2")->texto, QStringLiteral("Señal"));
    EXPECT_EQ(Busca(otra, "Memo1")->izquierda, Longitud::deUnidades(4.5));
    const QString t = QString::fromUtf8(escrito);
    // The output is declared as utf-8. Memo1's attributes keep their raw text and order. Memo2's
    // decoded text is written as a Text attribute after its existing attributes, and no Memo.UTF8
    // remains.
    EXPECT_TRUE(t.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\""))) << t.toStdString();
    for (const char *parte : {"Left=\"4,5\" left=\"7\" Text=\"Lápiz\"", "Font.Height=\"-16,0\" Frame.Typ=\"[ftTop]\" Text=\"Señal\""})
        EXPECT_TRUE(t.contains(QString::fromUtf8(parte))) << parte << "\n" << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("Memo.UTF8")));
}
