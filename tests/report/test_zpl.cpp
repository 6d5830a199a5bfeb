// ZPL para impresoras térmicas: la etiqueta térmica incluida revisada comando por comando, leída
// de vuelta (dibujada con zint y decodificada con ZXing), a 203 y 300 ppp, objetos girados,
// mapas de bits de lo que no tiene comando, etiquetas repetidas y la herramienta de línea de órdenes.
#include "report/FuenteDatos.h"
#include "report/Informe.h"
#include "report/SalidaZpl.h"

#include "Codigos.h"
#include "Entorno.h"
#include "LectorZpl.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

QString Forma(const QString &nombre) { return Entorno::fuentes() + QStringLiteral("/Formatos/") + nombre + QStringLiteral(".fr3"); }
QString Datos(const char *nombre) { return Entorno::fuentes() + QStringLiteral("/tests/report/datos/") + QString::fromUtf8(nombre); }

const QStringList kClaves = {QStringLiteral("7501000000005"), QStringLiteral("7501000000012"), QStringLiteral("7501000000029")};

QString Escribe(const QString &prefijo, const QString &extension, const QByteArray &contenido)
{
    const QString ruta = Entorno::rutaNueva(prefijo, extension);
    QFile f(ruta);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contenido);
    return ruta;
}

// Posición de una secuencia de comandos seguidos en la etiqueta; -1 si no está
qsizetype Secuencia(const QStringList &comandos, const QStringList &buscados)
{
    for (qsizetype i = 0; i + buscados.size() <= comandos.size(); ++i)
        if (comandos.mid(i, buscados.size()) == buscados)
            return i;
    return -1;
}

// Rectángulo con tinta dentro de 'zona'
QRect Tinta(const QImage &img, const QRect &zona)
{
    QRect r;
    const QRect z = zona.intersected(img.rect());
    for (int y = z.top(); y <= z.bottom(); ++y)
        for (int x = z.left(); x <= z.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                r |= QRect(x, y, 1, 1);
    return r;
}

// Campo de un comando de código en la etiqueta leída
const CampoZpl *CampoCodigo(const EtiquetaZpl &e, const QString &comando)
{
    for (const CampoZpl &c : e.campos)
        if (c.tipo == CampoZpl::Codigo && c.comando == comando)
            return &c;
    return nullptr;
}

// Zona que ocupa un campo de código en la etiqueta (girado si hace falta)
QRect ZonaCodigo(const CampoZpl &c)
{
    OpcionesCodigo op;
    op.muestraTexto = false;
    op.verificador = c.verificador;
    op.nivelQr = NivelQr(QString(QLatin1Char(c.nivel)));
    const SimboloBarras s = CodificaBarras(TipoDeComandoZpl(c.comando), c.datos, op);
    if (c.comando == QLatin1String("BQ"))
        return QRect(c.origen, QSize(int(s.ancho * c.ampliacion), int(s.ancho * c.ampliacion)));
    QSize t(s.modulos * c.modulo, c.altoBarras);
    if (c.orientacion == 'R' || c.orientacion == 'B')
        t.transpose();
    return QRect(c.origen, t);
}

// Código leído en una zona de la etiqueta dibujada (con margen blanco alrededor)
QString LeeZona(const QImage &img, const QRect &zona)
{
    const QRect z = zona.adjusted(-2, -2, 2, 2).intersected(img.rect());
    QImage recorte(z.size() + QSize(40, 40), QImage::Format_RGB32);
    recorte.fill(Qt::white);
    for (int y = 0; y < z.height(); ++y)
        for (int x = 0; x < z.width(); ++x)
            recorte.setPixel(x + 20, y + 20, img.pixel(z.left() + x, z.top() + y));
    return LeeCodigo(recorte);
}

struct Generado
{
    QByteArray zpl;
    ZplLeido leido;
    QStringList avisos;
    int etiquetas = 0;
};

Generado Genera(Informe &inf, const OpcionesZpl &op)
{
    SalidaZpl z(inf, op);
    Generado g;
    g.zpl = z.genera();
    EXPECT_TRUE(z.error().isEmpty()) << z.error().toStdString();
    g.leido = LeeZpl(g.zpl);
    EXPECT_TRUE(g.leido.error.isEmpty()) << g.leido.error.toStdString() << "\n" << g.zpl.toStdString();
    g.avisos = z.avisos();
    g.etiquetas = z.etiquetas();
    return g;
}

// Valores de la térmica de 50 x 25 mm a cada resolución, sacados de las medidas de la forma
// (unidades de 1/96 de pulgada): nombre en (4+2, 1+1) de 177 de ancho con letra de 10,
// precio con letra de 20, Code 128 en (14, 51) de módulo 1 y barras de 41 - 8 * 1.2 de alto
struct CasoTermica
{
    int ppp;
    QSize puntos;
    const char *pw, *ll;
    int xTexto;
    const char *letraNombre, *letraPrecio;
    int bloque;
    const char *fo, *by, *bc;
};

const CasoTermica kTermica[] = {
    {203, {400, 200}, "^PW400", "^LL200", 13, "^A0N,21,21", "^A0N,42,42", 374, "^FO30,108", "^BY2", "^BCN,66,Y,N,N,A"},
    {300, {591, 295}, "^PW591", "^LL295", 19, "^A0N,31,31", "^A0N,63,63", 553, "^FO44,159", "^BY3", "^BCN,98,Y,N,N,A"},
};

} // namespace

TEST(SalidaZpl, TermicaTresArticulosComandoPorComando)
{
    DatosTabla datos;
    QString error;
    ASSERT_TRUE(LeeDatos(Datos("etiquetas.csv"), datos, error)) << error.toStdString();
    ASSERT_EQ(datos.numFilas(), 3);
    const QStringList nombres = {QStringLiteral("Tornillo de cabeza _C3_B1"), QStringLiteral("Cart_C3_B3n corrugado"),
                                 QStringLiteral("Pegamento _C2_ABextra_C2_BB")};
    const QStringList precios = {QStringLiteral("$12.50"), QStringLiteral("$1,234.50"), QStringLiteral("$99.00")};
    for (const CasoTermica &caso : kTermica) {
        SCOPED_TRACE(caso.ppp);
        Informe inf;
        ASSERT_TRUE(inf.carga(Forma(QStringLiteral("Térmica 50x25"))));
        inf.ponDatos(&datos);
        OpcionesZpl op;
        op.ppp = caso.ppp;
        const Generado g = Genera(inf, op);
        ASSERT_EQ(g.leido.etiquetas.size(), 3) << g.zpl.toStdString();
        EXPECT_EQ(g.etiquetas, 3);
        EXPECT_TRUE(g.avisos.isEmpty()) << g.avisos.join(QLatin1Char('|')).toStdString();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const EtiquetaZpl &e = g.leido.etiquetas[i];
            // Encabezado: UTF-8, tamaño de la etiqueta en puntos, origen en la esquina
            EXPECT_EQ(e.comandos.mid(0, 4), QStringList({"^CI28", caso.pw, caso.ll, "^LH0,0"}));
            EXPECT_EQ(e.copias, 1);
            ASSERT_EQ(e.campos.size(), 3) << e.comandos.join(QLatin1Char(' ')).toStdString();
            // Nombre: fuente escalable en un bloque centrado de un renglón, ñ en UTF-8 con ^FH
            const CampoZpl &nombre = e.campos[0];
            EXPECT_EQ(nombre.tipo, CampoZpl::Texto);
            EXPECT_EQ(nombre.origen.x(), caso.xTexto);
            EXPECT_NEAR(nombre.origen.y(), 2.6 * caso.ppp / 96, 2);
            EXPECT_GE(Secuencia(e.comandos, {QString::fromLatin1(caso.letraNombre),
                                             QStringLiteral("^FB%1,1,%2,C,0").arg(caso.bloque).arg(nombre.espacio), "^FH",
                                             "^FD" + nombres[i]}),
                      0)
                << e.comandos.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(nombre.datos, datos.valor(i, 1).toString());
            // Precio: letra del doble, centrado a lo alto en su caja de 28 a 51
            const CampoZpl &precio = e.campos[1];
            EXPECT_EQ(precio.origen.x(), caso.xTexto);
            EXPECT_NEAR(precio.origen.y(), 29.5 * caso.ppp / 96, 3);
            EXPECT_GE(Secuencia(e.comandos, {QString::fromLatin1(caso.letraPrecio)}), 0);
            EXPECT_EQ(precio.datos, precios[i]);
            EXPECT_EQ(precio.bloque, caso.bloque);
            EXPECT_EQ(precio.justifica, 'C');
            // Código: Code 128 de la impresora con la clave, módulo y alto en puntos
            EXPECT_GE(Secuencia(e.comandos, {QString::fromLatin1(caso.fo), QString::fromLatin1(caso.by), QString::fromLatin1(caso.bc),
                                             "^FH", "^FD" + kClaves[i], "^FS"}),
                      0)
                << e.comandos.join(QLatin1Char(' ')).toStdString();

            // Leída de vuelta: el código dibujado donde dice el comando da la misma clave, y sus
            // barras empiezan donde las pone el motor al dibujar la página a esa resolución
            const QImage zpl = DibujaEtiquetaZpl(e);
            EXPECT_EQ(zpl.size(), caso.puntos);
            EXPECT_EQ(LeeCodigo(zpl), kClaves[i]);
            const QImage motor = inf.imagenPagina(i, caso.ppp);
            const QRect zona(0, int(51 * caso.ppp / 96.0) + 2, zpl.width(), int(25 * caso.ppp / 96.0));
            const QRect barrasZpl = Tinta(zpl, zona), barrasMotor = Tinta(motor, zona);
            ASSERT_FALSE(barrasZpl.isEmpty());
            EXPECT_NEAR(barrasZpl.left(), barrasMotor.left(), 2);
            EXPECT_NEAR(barrasZpl.top(), barrasMotor.top(), 2);
            // Los textos quedan dentro de sus cajas
            EXPECT_FALSE(Tinta(zpl, QRect(caso.xTexto, 0, caso.bloque, int(27 * caso.ppp / 96.0))).isEmpty());
            EXPECT_FALSE(Tinta(zpl, QRect(caso.xTexto, int(28 * caso.ppp / 96.0), caso.bloque, int(23 * caso.ppp / 96.0))).isEmpty());
        }
    }
}

namespace {

// Forma de 80 x 60 mm con objetos girados, códigos de cada comando, rayas, figuras y una
// figura sin comando (triángulo) que va como mapa de bits
const char *kGirada = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.0">
  <TfrxReportPage Name="Page1" PaperWidth="80" PaperHeight="60" PaperSize="256" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
    <TfrxMasterData Name="Banda" Left="0" Top="0" Width="300" Height="226" DataSet="frxDBDataset" DataSetName="frxDBDataset">
      <TfrxMemoView Name="Girado" Left="10" Top="10" Width="30" Height="150" Rotation="90" Font.Name="Arial" Font.Height="-14" Text="[frxDBDataset.&#34;articulo&#34;]"/>
      <TfrxBarCodeView Name="Ean" Left="50" Top="10" Width="60" Height="120" Rotation="270" BarType="bcCodeEAN13" Expression="&#60;frxDBDataset.&#34;clave&#34;&#62;" Font.Name="Arial" Font.Height="-11"/>
      <TfrxBarCodeView Name="Code39" Left="120" Top="10" Width="170" Height="50" Rotation="180" BarType="bcCode39" Text="*ZPL-39*" Font.Name="Arial" Font.Height="-11"/>
      <TfrxBarcode2DView Name="Qr" Left="120" Top="80" Width="70" Height="70" BarType="bcCodeQR" Text="https://tienda.mx/zpl?c=1" BarProperties.ErrorLevels="ecH"/>
      <TfrxBarCodeView Name="Upc" Left="120" Top="160" Width="120" Height="50" BarType="bcCodeUPC_A" Text="03600029145" Font.Name="Arial" Font.Height="-11"/>
      <TfrxLineView Name="Raya" Left="10" Top="218" Width="280" Height="0" Frame.Width="2"/>
      <TfrxShapeView Name="Caja" Left="200" Top="80" Width="50" Height="30" Frame.Width="2"/>
      <TfrxShapeView Name="Ovalo" Left="260" Top="80" Width="30" Height="30" Shape="skEllipse"/>
      <TfrxShapeView Name="Triangulo" Left="200" Top="120" Width="40" Height="30" Shape="skTriangle" Color="0"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>
)";

} // namespace

TEST(SalidaZpl, ObjetosGiradosCodigosFigurasYMapaDeBits)
{
    const QString forma = Escribe(QStringLiteral("girada"), QStringLiteral(".fr3"), kGirada);
    DatosTabla datos({QStringLiteral("clave"), QStringLiteral("articulo")});
    datos.agregaFila({kClaves[0], QStringLiteral("Martillo de uña")});
    Informe inf;
    ASSERT_TRUE(inf.carga(forma)) << inf.error().toStdString();
    inf.ponDatos(&datos);
    const Generado g = Genera(inf, OpcionesZpl{});
    ASSERT_EQ(g.leido.etiquetas.size(), 1);
    const EtiquetaZpl &e = g.leido.etiquetas[0];
    const QString todo = e.comandos.join(QLatin1Char(' '));

    // Girado 90° (se lee de abajo arriba): orientación B; 270°: R; 180°: I
    const CampoZpl *texto = nullptr;
    for (const CampoZpl &c : e.campos)
        if (c.tipo == CampoZpl::Texto)
            texto = &c;
    ASSERT_TRUE(texto) << todo.toStdString();
    EXPECT_EQ(texto->orientacion, 'B');
    EXPECT_EQ(texto->datos, QStringLiteral("Martillo de uña"));
    EXPECT_EQ(texto->alto, 30); // 14 * 203 / 96
    // El bloque corre a lo alto de la caja girada: 150 - 2 * 2 de ancho
    EXPECT_EQ(texto->bloque, 309);
    EXPECT_TRUE(QRect(21, 21, 63, 317).contains(QRect(texto->origen, QSize(texto->alto, texto->bloque)))) << texto->origen.x() << "," << texto->origen.y();

    struct CasoCodigo
    {
        const char *comando;
        char orientacion;
        QString datos;  // del comando
        QString leido;  // lo que da ZXing
    };
    const CasoCodigo codigos[] = {
        {"BE", 'R', kClaves[0].left(12), kClaves[0]},
        {"B3", 'I', QStringLiteral("ZPL-39"), QStringLiteral("ZPL-39")},
        {"BQ", 'N', QStringLiteral("https://tienda.mx/zpl?c=1"), QStringLiteral("https://tienda.mx/zpl?c=1")},
        {"BU", 'N', QStringLiteral("03600029145"), QStringLiteral("036000291452")},
    };
    const QImage zpl = DibujaEtiquetaZpl(e);
    const QImage motor = inf.imagenPagina(0, 203);
    for (const CasoCodigo &c : codigos) {
        SCOPED_TRACE(c.comando);
        const CampoZpl *campo = CampoCodigo(e, QLatin1String(c.comando));
        ASSERT_TRUE(campo) << todo.toStdString();
        EXPECT_EQ(campo->orientacion, c.orientacion);
        EXPECT_EQ(campo->datos, c.datos);
        const QRect zona = ZonaCodigo(*campo);
        EXPECT_EQ(LeeZona(zpl, zona), c.leido);
        // Donde el motor dibuja el mismo código (con su texto alrededor)
        const QRect deMotor = Tinta(motor, zona.adjusted(-6, -6, 6, 6));
        const QRect deZpl = Tinta(zpl, zona);
        EXPECT_NEAR(deZpl.center().x(), deMotor.center().x(), 8);
        EXPECT_NEAR(deZpl.center().y(), deMotor.center().y(), 8);
    }
    const CampoZpl *qr = CampoCodigo(e, QStringLiteral("BQ"));
    EXPECT_EQ(qr->nivel, 'H');
    EXPECT_GE(Secuencia(e.comandos, {QStringLiteral("^BY2,3"), QStringLiteral("^B3I,N,%1,Y,N").arg(CampoCodigo(e, "B3")->altoBarras)}), 0)
        << todo.toStdString();

    // Raya de 2 de grueso, rectángulo y elipse con sus comandos; el triángulo como mapa de bits
    EXPECT_GE(Secuencia(e.comandos, {"^FO21,459", "^GB592,4,4"}), 0) << todo.toStdString();
    EXPECT_GE(Secuencia(e.comandos, {"^FO421,167", "^GB110,68,4,B,0"}), 0) << todo.toStdString();
    EXPECT_TRUE(todo.contains(QStringLiteral("^GE66,66,2,B"))) << todo.toStdString();
    const CampoZpl *mapa = nullptr;
    for (const CampoZpl &c : e.campos)
        if (c.tipo == CampoZpl::Mapa)
            mapa = &c;
    ASSERT_TRUE(mapa) << todo.toStdString();
    // El mapa es el dibujo del motor: los mismos puntos negros en su zona
    const QRect zonaMapa(mapa->origen, mapa->mapa.size());
    const QRect t1 = Tinta(zpl, zonaMapa), t2 = Tinta(motor, zonaMapa);
    EXPECT_FALSE(t1.isEmpty());
    EXPECT_NEAR(t1.left(), t2.left(), 1);
    EXPECT_NEAR(t1.right(), t2.right(), 1);
    EXPECT_NEAR(t1.top(), t2.top(), 1);
    EXPECT_NEAR(t1.bottom(), t2.bottom(), 1);
    int iguales = 0, total = 0;
    for (int y = zonaMapa.top(); y <= zonaMapa.bottom(); ++y)
        for (int x = zonaMapa.left(); x <= zonaMapa.right(); ++x, ++total)
            iguales += (qGray(zpl.pixel(x, y)) < 128) == (qGray(motor.pixel(x, y)) < 128);
    EXPECT_GT(iguales, total * 97 / 100);
    QFile::remove(forma);
}

TEST(SalidaZpl, RepetidasConPqCopiasDesplazamientoYCodigoInvalido)
{
    // Tres veces el mismo artículo, luego otro: dos formatos, el primero con ^PQ3
    DatosTabla datos({QStringLiteral("clave"), QStringLiteral("articulo"), QStringLiteral("precio")});
    for (int i = 0; i < 3; ++i)
        datos.agregaFila({kClaves[0], QStringLiteral("Tornillo"), 1.5});
    datos.agregaFila({kClaves[1], QStringLiteral("Tuerca"), 2.0});
    Informe inf;
    ASSERT_TRUE(inf.carga(Forma(QStringLiteral("Térmica 50x25"))));
    inf.ponDatos(&datos);
    OpcionesZpl op;
    Generado g = Genera(inf, op);
    ASSERT_EQ(g.leido.etiquetas.size(), 2);
    EXPECT_EQ(g.etiquetas, 4);
    EXPECT_EQ(g.leido.etiquetas[0].copias, 3);
    EXPECT_EQ(g.leido.etiquetas[1].copias, 1);
    EXPECT_EQ(g.zpl.count("^XA"), 2);
    EXPECT_EQ(g.zpl.count("^XZ"), 2);

    // Copias de cada etiqueta y desplazamiento de 1.5 mm (12 puntos) en ^LH; uno negativo se
    // resta de cada campo
    op.copias = 2;
    op.desplazaX = Longitud::deMm(1.5);
    g = Genera(inf, op);
    ASSERT_EQ(g.leido.etiquetas.size(), 2);
    EXPECT_EQ(g.leido.etiquetas[0].copias, 6);
    EXPECT_EQ(g.leido.etiquetas[1].copias, 2);
    EXPECT_TRUE(g.leido.etiquetas[1].comandos.contains(QStringLiteral("^LH12,0")));
    EXPECT_EQ(LeeCodigo(DibujaEtiquetaZpl(g.leido.etiquetas[1])), kClaves[1]);
    op.desplazaX = Longitud::deMm(-1.5);
    g = Genera(inf, op);
    EXPECT_TRUE(g.leido.etiquetas[1].comandos.contains(QStringLiteral("^LH0,0")));
    EXPECT_TRUE(g.leido.etiquetas[1].comandos.contains(QStringLiteral("^FO18,108"))); // 30 - 12

    // Sin datos no sale ninguna etiqueta en blanco
    DatosTabla vacia({QStringLiteral("clave")});
    inf.ponDatos(&vacia);
    SalidaZpl nada(inf);
    EXPECT_TRUE(nada.genera().isEmpty());
    EXPECT_TRUE(nada.error().isEmpty());
    EXPECT_EQ(nada.etiquetas(), 0);

    // EAN-13 con el dígito verificador equivocado: el motor lo marca y avisa; en ZPL va su dibujo
    const QByteArray ean = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.0">
  <TfrxReportPage Name="Page1" PaperWidth="50" PaperHeight="25" PaperSize="256" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
    <TfrxMasterData Name="Banda" Left="0" Top="0" Width="188" Height="94" DataSet="frxDBDataset" DataSetName="frxDBDataset">
      <TfrxBarCodeView Name="Ean" Left="10" Top="10" Width="150" Height="60" BarType="bcCodeEAN13" Expression="&#60;frxDBDataset.&#34;clave&#34;&#62;" Font.Name="Arial" Font.Height="-11"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>)";
    const QString forma = Escribe(QStringLiteral("ean"), QStringLiteral(".fr3"), ean);
    DatosTabla malas({QStringLiteral("clave")});
    malas.agregaFila({QStringLiteral("7501000000000")});
    malas.agregaFila({kClaves[2]});
    Informe inf2;
    ASSERT_TRUE(inf2.carga(forma));
    inf2.ponDatos(&malas);
    g = Genera(inf2, OpcionesZpl{});
    ASSERT_EQ(g.leido.etiquetas.size(), 2);
    EXPECT_EQ(g.leido.etiquetas[0].campos.size(), 1);
    EXPECT_EQ(g.leido.etiquetas[0].campos[0].tipo, CampoZpl::Mapa);
    EXPECT_TRUE(g.avisos.join(QLatin1Char('|')).contains(QStringLiteral("7501000000000"))) << g.avisos.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(CampoCodigo(g.leido.etiquetas[1], QStringLiteral("BE")));
    EXPECT_EQ(CampoCodigo(g.leido.etiquetas[1], QStringLiteral("BE"))->datos, kClaves[2].left(12));
    EXPECT_EQ(LeeCodigo(DibujaEtiquetaZpl(g.leido.etiquetas[1])), kClaves[2]);

    // Resolución que no es de una térmica
    op = {};
    op.ppp = 250;
    SalidaZpl mala(inf2, op);
    EXPECT_TRUE(mala.genera().isEmpty());
    EXPECT_TRUE(mala.error().contains(QStringLiteral("203 o 300"))) << mala.error().toStdString();
    QFile::remove(forma);
}

namespace {

QString Ejecuta(const QStringList &args, int *codigo, QString *errores)
{
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/etiquetas-pdf"), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    *codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    *errores = QString::fromLocal8Bit(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(SalidaZpl, HerramientaEscribeZplDeCsvYLibro)
{
    ASSERT_TRUE(QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/etiquetas-pdf"))) << "falta compilar etiquetas-pdf";
    const QString forma = Forma(QStringLiteral("Térmica 50x25"));
    const QString salida = Entorno::rutaNueva(QStringLiteral("termica"), QStringLiteral(".zpl"));
    struct Caso
    {
        const char *datos;
        QStringList opciones;
        const char *ancho;
    };
    const Caso casos[] = {
        {"etiquetas.csv", {"--zpl"}, "^PW400"},
        {"etiquetas.xlsx", {"--zpl", "--dpi", "300"}, "^PW591"},
        {"etiquetas.ods", {"--dpi", "203", "--zpl"}, "^PW400"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.datos);
        int codigo = -1;
        QString err;
        const QString out = Ejecuta(c.opciones + QStringList{forma, Datos(c.datos), salida}, &codigo, &err);
        ASSERT_EQ(codigo, 0) << err.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("3 etiquetas ZPL"))) << out.toStdString();
        QFile f(salida);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const ZplLeido l = LeeZpl(f.readAll());
        EXPECT_TRUE(l.error.isEmpty()) << l.error.toStdString();
        ASSERT_EQ(l.etiquetas.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(l.etiquetas[i].comandos.contains(QLatin1String(c.ancho)));
            EXPECT_EQ(LeeCodigo(DibujaEtiquetaZpl(l.etiquetas[i])), kClaves[i]);
        }
    }
    // Errores en español y código distinto de cero
    struct Error
    {
        QStringList args;
        const char *mensaje;
    };
    const Error errores[] = {
        {{"--zpl", "--dpi", "250", forma, Datos("etiquetas.csv"), salida}, "203 o 300"},
        {{"--zpl", forma, Datos("etiquetas.csv"), "/no/hay/carpeta/x.zpl"}, "No se pudo escribir"},
        {{"--zpl", forma, Datos("etiquetas.csv")}, "--zpl"},
    };
    for (const Error &c : errores) {
        int codigo = -1;
        QString err;
        Ejecuta(c.args, &codigo, &err);
        EXPECT_NE(codigo, 0) << c.args.join(' ').toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.mensaje))) << err.toStdString();
    }
    QFile::remove(salida);
}
